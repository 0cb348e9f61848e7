#include "sim_catalog.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "sim_text.h"

namespace kopirel::sim {

namespace {

// food adds the food safety fields to the detail, and sized gives the item a size property and so
// more stock-keeping units.
struct Noun {
    const char* text;
    const char* cid;
    bool food;
    bool sized;
};

const std::vector<std::string> kBrands{"青禾", "木棉记", "山川", "拾光", "云朵", "北巷", "南岸", "知竹"};
const std::vector<std::string> kAdjectives{"2026新款", "纯棉", "加厚", "轻薄",
                                           "复古",     "简约", "韩版", "宽松"};
const std::vector<Noun> kNouns{
    {"短袖T恤", "50000436", false, true}, {"连衣裙", "50010850", false, true},
    {"牛仔裤", "50010167", false, true},  {"双肩包", "50012019", false, false},
    {"保温杯", "50012451", false, false}, {"陶瓷碗", "50016225", false, false},
    {"帆布鞋", "50012906", false, true},  {"羊毛围巾", "50010410", false, false},
    {"土蜂蜜", "50012959", true, false},  {"明前绿茶", "50013126", true, false},
};
const std::vector<std::pair<std::string, std::string>> kPlaces{{"浙江", "杭州"}, {"广东", "广州"},
                                                               {"江苏", "苏州"}, {"福建", "泉州"},
                                                               {"上海", "上海"}, {"山东", "青岛"}};
// Value id and display name; the id follows "1627207:" in the properties. There must be at least
// as many colours as one item can have (three), or the wrap-around in detail() would repeat one.
const std::vector<std::pair<std::string, std::string>> kColours{
    {"28320", "白色"}, {"28341", "黑色"}, {"28326", "红色"}, {"28338", "蓝色"}, {"3232480", "灰色"}};
const std::vector<std::pair<std::string, std::string>> kSizes{
    {"28314", "S"}, {"28315", "M"}, {"28316", "L"}, {"28317", "XL"}};
const std::vector<std::string> kCategoryNames{"新品上架", "热销推荐", "特价专区",
                                              "春夏系列", "秋冬系列", "配件"};

// Works on whole cents, so 990 becomes "9.90" and 1005 becomes "10.05". Amounts must not be
// negative, since the remainder would carry a minus sign of its own.
std::string money(long long cents) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld.%02lld", cents / 100, cents % 100);
    return buffer;
}

// Days stop at 28 so that the date exists in whichever month is drawn.
std::string dateTime(Random& random) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "2026-%02lld-%02lld %02lld:%02lld:%02lld", random.between(1, 11),
                  random.between(1, 28), random.between(0, 23), random.between(0, 59), random.between(0, 59));
    return buffer;
}

// Depends on the seed alone and takes no draw from a generator, so the constructor and detail()
// agree on the noun without storing it.
const Noun& nounOf(const ItemSummary& item) {
    return kNouns[static_cast<std::size_t>(mix64(item.seed ^ 0x11) % kNouns.size())];
}

}  // namespace

const std::vector<CategoryInfo>& catalogCategories() {
    static const std::vector<CategoryInfo> categories = [] {
        std::vector<CategoryInfo> list;
        for (const Noun& noun : kNouns) list.push_back({noun.cid, noun.text, noun.food, noun.sized});
        return list;
    }();
    return categories;
}

const CategoryInfo* catalogCategory(const std::string& cid) {
    for (const CategoryInfo& category : catalogCategories()) {
        if (category.cid == cid) return &category;
    }
    return nullptr;
}

const ValueList& catalogColours() {
    return kColours;
}

const ValueList& catalogSizes() {
    return kSizes;
}

ValueList catalogBrands(int shops) {
    ValueList brands;
    for (int s = 1; s <= shops; ++s)
        brands.emplace_back(std::to_string(3000000 + s),
                            kBrands[static_cast<std::size_t>(s - 1) % kBrands.size()]);
    return brands;
}

Catalog::Catalog(const Options& options) {
    std::unordered_set<std::string> usedIds;
    const int storeMarkers[] = {1, 3, 4};
    const int categoryMarkers[] = {1, 2, 3, 4};
    for (int s = 1; s <= options.shops; ++s) {
        Shop shop;
        shop.number = s;
        // Without a fixed layout the shops take turns: shops 1 to 5 get layouts 1 to 5, and shop 6
        // starts again at 1.
        shop.layout = options.layout > 0 ? options.layout : (s - 1) % 5 + 1;
        if (options.charset == "utf-8") shop.charset = PageCharset::Utf8;
        if (options.charset == "utf-8-meta") shop.charset = PageCharset::Utf8Meta;
        if (options.charset == "mixed") {
            const PageCharset cycle[] = {PageCharset::Gbk, PageCharset::Utf8, PageCharset::Utf8Meta};
            shop.charset = cycle[(s - 1) % 3];
        }
        // The two marker cycles have lengths 3 and 4, so the pairs differ from shop to shop: shop
        // 4 gets store marker 1 with category marker 4, shop 5 gets 3 with 1.
        shop.storeMarker = options.pageMarker > 0 ? options.pageMarker : storeMarkers[(s - 1) % 3];
        shop.categoryMarker = options.pageMarker > 0 ? options.pageMarker : categoryMarkers[(s - 1) % 4];
        for (int c = 1; c <= options.categoriesPerShop; ++c) {
            // Category 3 of shop 2 becomes 600002003. Ids of different shops stay apart up to 1000
            // categories per shop.
            shop.categoryIds.push_back(std::to_string(600000000 + s * 1000 + c));
            shop.categoryNames.push_back(
                kCategoryNames[static_cast<std::size_t>(c - 1) % kCategoryNames.size()]);
        }
        for (int i = 1; i <= options.itemsPerShop; ++i) {
            ItemSummary item;
            item.shop = s;
            item.index = i;
            // Deals the items out in turn: with three categories, items 1, 2, 3, 4 go to
            // categories 1, 2, 3, 1. This needs at least one category per shop, otherwise it
            // divides by zero.
            item.category = (i - 1) % options.categoriesPerShop + 1;
            // The seed depends only on the run's seed, the shop number and the item number, so
            // adding shops or items leaves the seeds of the others as they were.
            item.seed = mixKey(options.seed, "item/" + std::to_string(s) + "/" + std::to_string(i));
            Random random(item.seed);
            // Gives a twelve-digit id from 520000000000 up. An id already taken is raised by one
            // until it is free, which keeps ids unique across all shops.
            std::uint64_t idValue = 520000000000ull + random.next() % 79999999999ull;
            while (!usedIds.insert(std::to_string(idValue)).second) ++idValue;
            item.id = std::to_string(idValue);
            const Noun& noun = nounOf(item);
            // detail() repeats this brand choice and the "K" number, so the title agrees with the
            // brand and outer id given there. Item 7 of shop 2 is K2007.
            item.title = kBrands[static_cast<std::size_t>(item.seed % kBrands.size())] +
                         random.pick(kAdjectives) + noun.text + " K" + std::to_string(s * 1000 + i);
            // A few titles carry the characters that cleaning and folder naming must cope with.
            if (i % 10 == 7) item.title += " 买2件&送1件";
            if (i % 10 == 9) item.title += " 2件*套/装";
            item.hostile = options.hostileDetails && i % 5 == 3;
            item.price = money(random.between(990, 59900));
            item.sales = static_cast<int>(random.between(0, 5000));
            // The size before the push is the position the item is about to get. Positions are
            // kept rather than pointers because the list moves its elements as it grows. The id
            // must be entered before the item is moved from.
            shop.items.push_back(itemList.size());
            byId.emplace(item.id, itemList.size());
            itemList.push_back(std::move(item));
        }
        shopList.push_back(std::move(shop));
    }
}

// Shop numbers start at 1, so shop 1 is at position 0; a number out of range gives null.
const Shop* Catalog::shop(int number) const {
    if (number < 1 || number > static_cast<int>(shopList.size())) return nullptr;
    return &shopList[static_cast<std::size_t>(number - 1)];
}

const ItemSummary* Catalog::findItem(const std::string& id) const {
    auto found = byId.find(id);
    return found == byId.end() ? nullptr : &itemList[found->second];
}

// Returns the category's number from 1, or 0 for an unknown id. listing() takes 0 as all
// categories, so a caller that wants an unknown id to list nothing must test for it first.
int Catalog::categoryOf(const Shop& shop, const std::string& categoryId) const {
    for (std::size_t c = 0; c < shop.categoryIds.size(); ++c) {
        if (shop.categoryIds[c] == categoryId) return static_cast<int>(c) + 1;
    }
    return 0;
}

std::vector<const ItemSummary*> Catalog::listing(const Shop& shop, int category,
                                                 const std::string& orderType) const {
    std::vector<const ItemSummary*> result;
    for (std::size_t position : shop.items) {
        const ItemSummary& item = itemList[position];
        if (category == 0 || item.category == category) result.push_back(&item);
    }
    // The sort is stable, so items with equal sales keep their item order. With any other order
    // type the list stays in item order.
    if (orderType == "_hotsell") {
        std::stable_sort(result.begin(), result.end(),
                         [](const ItemSummary* a, const ItemSummary* b) { return a->sales > b->sales; });
    }
    return result;
}

ItemDetail Catalog::detail(const ItemSummary& item, const std::string& pictureBase,
                           const std::string& shopAddress) const {
    // A stream separate from the one that drew the summary. It starts afresh on each call, so an
    // item has the same detail however often it is asked for.
    Random random(item.seed ^ 0xD37A11ull);
    const Noun& noun = nounOf(item);
    const Shop& owner = shopList[static_cast<std::size_t>(item.shop - 1)];
    ItemDetail detail;
    const auto& place = random.pick(kPlaces);
    detail.locationState = place.first;
    detail.locationCity = place.second;

    // Stock-keeping units: colours times sizes; an item with one colour and no size has none.
    std::size_t colourCount = static_cast<std::size_t>(random.between(1, 3));
    std::size_t sizeCount = noun.sized ? static_cast<std::size_t>(random.between(1, 3)) : 0;
    // The colours are neighbours in the table, wrapping at its end: a start at position 4 with
    // three colours gives positions 4, 0 and 1.
    std::size_t firstColour =
        static_cast<std::size_t>(random.between(0, static_cast<long long>(kColours.size()) - 1));
    std::vector<std::pair<std::string, std::string>> colours;
    for (std::size_t c = 0; c < colourCount; ++c)
        colours.push_back(kColours[(firstColour + c) % kColours.size()]);
    std::string picturePath =
        pictureBase + "/img/taobaocdn/bao/uploaded/i" + std::to_string(item.index % 4 + 1) + "/";
    std::string extraPath =
        pictureBase + "/img/taobaocdn/imgextra/i" + std::to_string(item.index % 4 + 1) + "/";
    std::string props = "20000:" + std::to_string(3000000 + item.shop) + ";";
    // Adding half a cent before the cut rounds to the nearest cent; 19.99 times 100 can come out
    // just below 1999 and would otherwise lose a cent.
    long long basePrice = static_cast<long long>(std::stod(item.price) * 100 + 0.5);
    if (colourCount > 1 || sizeCount > 0) {
        for (const auto& colour : colours) {
            props += "1627207:" + colour.first + ";";
        }
        for (std::size_t z = 0; z < sizeCount; ++z) props += "20509:" + kSizes[z].first + ";";
        int skuNumber = 0;
        for (const auto& colour : colours) {
            // An item without sizes still needs one pass per colour, or it would get no units at
            // all.
            std::size_t sizes = std::max<std::size_t>(sizeCount, 1);
            for (std::size_t z = 0; z < sizes; ++z) {
                Sku sku;
                ++skuNumber;
                // Each size costs 5.00 more than the one before: a 99.00 item in three sizes costs
                // 99.00, 104.00 and 109.00, the same for each colour.
                sku.price = money(basePrice + static_cast<long long>(z) * 500);
                sku.quantity = std::to_string(random.between(0, 300));
                sku.outerId =
                    "K" + std::to_string(item.shop * 1000 + item.index) + "-" + std::to_string(skuNumber);
                sku.properties = "1627207:" + colour.first;
                sku.propertiesName = "1627207:" + colour.first + ":颜色分类:" + colour.second;
                if (sizeCount > 0) {
                    sku.properties += ";20509:" + kSizes[z].first;
                    sku.propertiesName += ";20509:" + kSizes[z].first + ":尺码:" + kSizes[z].second;
                }
                // Hashed from the item seed and the running unit number rather than drawn, so it
                // does not shift the draws.
                sku.skuId =
                    std::to_string(3100000000000ull +
                                   mix64(item.seed + static_cast<std::uint64_t>(skuNumber)) % 999999999ull);
                detail.skus.push_back(std::move(sku));
            }
        }
        if (colourCount > 1) {
            for (std::size_t c = 0; c < colourCount; ++c) {
                // The key is the same colour pair that the units carry in their properties, which
                // ties a picture to its units.
                detail.propImages.emplace_back("1627207:" + colours[c].first,
                                               picturePath + item.id + "_p" + std::to_string(c + 1) + ".jpg");
            }
        }
    }
    // Each part was added with a closing semicolon; the last one is dropped here.
    if (props.back() == ';') props.pop_back();
    long long mainPictures = random.between(1, 5);
    for (long long k = 1; k <= mainPictures; ++k) {
        // The second picture is a PNG, so an item with two or more pictures has both file types.
        const char* ext = k == 2 ? "png" : "jpg";
        detail.itemImages.push_back(picturePath + item.id + "_m" + std::to_string(k) + "." + ext);
    }

    std::string brand = kBrands[static_cast<std::size_t>(item.seed % kBrands.size())];
    std::string outerId = "K" + std::to_string(item.shop * 1000 + item.index);
    bool onSale = random.chance(0.8);
    // Fields keep the order of these calls, and the draws in their arguments follow it too, so
    // reordering the calls also changes values.
    auto add = [&detail](const char* name, std::string value) {
        detail.fields.emplace_back(name, std::move(value));
    };
    if (item.hostile) detail.rawTail = " 他说\"好\",\r\n第二|*|行\"";
    add("num_iid", item.id);
    add("title", item.title);
    add("cid", noun.cid);
    // The category number counts from 1, hence the minus one. The id stands between commas, as in
    // ",600002003,".
    add("seller_cids", "," + owner.categoryIds[static_cast<std::size_t>(item.category - 1)] + ",");
    add("price", item.price);
    add("num", std::to_string(random.between(1, 999)));
    add("post_fee", money(random.between(0, 2000)));
    add("express_fee", money(random.between(0, 2000)));
    add("ems_fee", money(random.between(1000, 3000)));
    add("freight_payer", random.chance(0.7) ? "seller" : "buyer");
    add("valid_thru", random.chance(0.5) ? "7" : "14");
    add("list_time", dateTime(random));
    add("modified", dateTime(random));
    add("delist_time", dateTime(random));
    // The second draw happens only when the id is not "0", so the number of draws differs between
    // items, though not between calls for the same item.
    add("postage_id", random.chance(0.5) ? "0" : std::to_string(random.between(1000000, 9999999)));
    add("approve_status", onSale ? "onsale" : "instock");
    add("has_discount", random.chance(0.5) ? "true" : "false");
    add("has_invoice", random.chance(0.5) ? "true" : "false");
    add("has_warranty", random.chance(0.5) ? "true" : "false");
    add("has_showcase", random.chance(0.3) ? "true" : "false");
    add("props", props);
    add("input_pids", "20000");
    add("input_str", brand);
    add("property_alias",
        colourCount > 1 ? "1627207:" + colours[0].first + ":" + colours[0].second + "（现货）" : "");
    add("outer_id", outerId);
    add("item_weight", money(random.between(10, 500)).substr(0, 4));
    add("item_size", "bulk:0.0" + std::to_string(random.between(10, 99)));
    add("features", random.chance(0.5) ? "mall_v:1" : "");

    if (noun.food) {
        // Entries in braces are evaluated left to right, so these draws fall in the order written.
        // They are the last ones taken, so food items shift no other value.
        detail.foodSecurity = {
            {"prd_license_no", "QS3301" + std::to_string(random.between(10000000, 99999999))},
            {"design_code", "GB/T " + std::to_string(random.between(10000, 30000))},
            {"factory", brand + "食品有限公司"},
            {"factory_site", place.first + "省" + place.second + "市工业园区8号"},
            {"contact", "0571-8" + std::to_string(random.between(1000000, 9999999))},
            {"mix", "蜂蜜,水"},
            {"plan_storage", "常温,避光"},
            {"period", std::to_string(random.between(90, 720))},
            {"food_additive", "无"},
            {"supplier", brand + "供应链"},
            {"product_date_start", "2026-01-01"},
            {"product_date_end", "2026-06-30"},
            {"stock_date_start", "2026-02-01"},
            {"stock_date_end", "2026-07-31"},
        };
    }

    detail.sellPoint = "&ldquo;" + brand + "&rdquo;正品&mdash;限时包邮，买一送一&middot;";

    // The description: pictures in every form the engine rewrites (plain, "_.webp" suffix, without
    // scheme, outside the marketplace's picture space, a query with "&amp;", a background attribute),
    // HTML entities, commas, line breaks and a link back to the shop.
    std::string d = extraPath + item.id;
    std::string desc;
    desc += "<p><span style=\"font-size:14px;\">" + item.title + "</span>&nbsp;&nbsp;&ldquo;" + brand +
            "&rdquo;出品&mdash;产地：" + place.first + "," + place.second + "。</p>\r\n";
    desc += "<p><img align=\"absmiddle\" src=\"" + d + "_d1.jpg\" /></p>\r\n";
    desc += "<p>尺寸：30&times;20cm，误差&plusmn;1cm，耐温100&deg;C&hellip;</p>\n";
    desc += "<p><img src=\"" + d + "_d2.jpg_.webp\" style=\"max-width:750px;\"></p>\r\n";
    // Dropping five characters removes "http:" and leaves an address that starts with "//". This
    // relies on pictureBase starting with exactly that scheme.
    desc += "<p><img class=\"desc-pic\" src=\"" + d.substr(5) + "_d3.png\"></p>\r\n";
    desc += "<table background=\"" + d + "_bg.jpg\" width=\"750\"><tr><td>&Phi;" + outerId +
            "</td></tr></table>\r\n";
    // Even items get this picture and every third item the next one, so item 6 has both and item 1
    // neither.
    if (item.index % 2 == 0) {
        desc += "<p><img src=\"" + pictureBase + "/img/ext/i1/" + item.id + "_d4.gif\"></p>\r\n";
    }
    if (item.index % 3 == 0) {
        desc += "<p><img alt=\"细节\" src=\"" + d + "_d5.jpg?w=750&amp;h=1000\"></p>\r\n";
    }
    desc += "<p><a href=\"" + shopAddress + "\" target=\"_blank\">进店逛逛，更多好物</a></p>";
    detail.description = desc;

    // Some titles contain "&", which would break the XML if it were not escaped.
    std::string wap = "<wapDesc><shortDesc>" + xmlEscape(item.title) + "</shortDesc>";
    wap += "<txt>" + brand + "出品，产地" + place.second + "</txt>";
    wap += "<img>" + d.substr(5) + "_w1.jpg</img>";
    wap += "<img>" + d + "_w2.jpg</img>";
    // Reading the XML turns this into "&mdash;", an HTML entity that is still to be decoded.
    // Written directly it would be an entity that XML does not define.
    wap += "<txt>售后无忧&amp;mdash;七天退换</txt></wapDesc>";
    detail.wirelessDescription = wap;
    return detail;
}

}  // namespace kopirel::sim
