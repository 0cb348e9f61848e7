#include "collect/shop_address.h"

#include "collect/text_cut.h"
#include "text/gbk.h"

namespace kopirel {

CategoryKey categoryKeyOf(std::string_view address) {
    // The containment tests are case-sensitive; the cuts (textBetween) are not.
    CategoryKey result;
    if (gbkContains(address, "scid=")) {
        result = {CategoryKind::ScidCategory, trimBlanks(textBetween(address, "&scid=", "&"))};
    }
    if (gbkContains(address, "catId=")) {
        result = {CategoryKind::CatIdCategory, trimBlanks(textBetween(address, "&catId=", "&"))};
    }
    if (gbkContains(address, "category-")) {
        std::string key = trimBlanks(textBetween(address, "category-", "."));
        const std::size_t dash = gbkFind(key, "-");
        if (dash != kNotFound) key.resize(dash);
        result = {CategoryKind::CatIdCategory, std::move(key)};
    }
    if (gbkContains(address, "searcy_type") || gbkContains(address, "categoryp")) {
        result = {CategoryKind::WholeAddress, trimBlanks(address)};
    }
    if (gbkContains(address, "category-") && gbkContains(address, "scid=")) {
        result = {CategoryKind::WholeAddress, trimBlanks(address)};
    }
    return result;
}

ShopHost shopHostOf(std::string_view address) {
    const std::size_t plain = gbkFind(address, "http://", 0, true);
    const std::size_t secure = gbkFind(address, "https://", 0, true);
    ShopHost result;
    result.scheme = secure != kNotFound && (plain == kNotFound || secure < plain) ? "https://" : "http://";
    result.host = trimBlanks(textBetween(address, result.scheme, "/"));
    return result;
}

}  // namespace kopirel
