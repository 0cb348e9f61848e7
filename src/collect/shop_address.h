#pragma once
// How a typed shop or category address names its listing pages: the shop's host with the scheme
// the user typed, and the category key of a category address.

#include <string>
#include <string_view>

namespace kopirel {

enum class CategoryKind { NoCategory, ScidCategory, CatIdCategory, WholeAddress };

struct CategoryKey {
    CategoryKind kind = CategoryKind::NoCategory;
    std::string key;  // the scid, the catId, or the whole typed address; "" when none was found
};

// Applies the category rules in order, a later rule overriding an earlier one: "scid=" gives
// the text between "&scid=" and the next "&"; "catId=" the text between "&catId=" and the next
// "&"; "category-" the text up to the next "." (only the part before a "-"); "searcy_type" or
// "categoryp", and "category-" together with "scid=", give the whole address. Keys are trimmed.
CategoryKey categoryKeyOf(std::string_view address);

struct ShopHost {
    std::string scheme;  // "http://" or "https://", as typed ("http://" when neither occurs)
    std::string host;    // between the scheme and the next "/", trimmed; "" when there is none
};

// The host of a typed address. Today's marketplace serves https, so "https://" is taken as
// well as "http://"; whichever occurs first wins, and listing pages are requested with it.
ShopHost shopHostOf(std::string_view address);

}  // namespace kopirel
