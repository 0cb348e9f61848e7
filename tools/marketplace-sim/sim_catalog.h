#pragma once

// The generated content of the loopback marketplace: shops, their categories and items, and the full
// details of an item as the open platform reports them. Everything follows from the seed; the details
// of an item are rebuilt on demand from the item's own seed, so large catalogs stay small in memory.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sim_options.h"

namespace kopirel::sim {

struct ItemSummary {
    std::string id;
    int shop = 0;       // 1-based
    int index = 0;      // 1-based within the shop
    int category = 0;   // 1-based within the shop
    std::string title;  // UTF-8, may hold "&", "*" and "/"
    std::string price;
    int sales = 0;
    std::uint64_t seed = 0;
    bool hostile = false;  // its details carry raw bytes that break naive CSV rows
};

// How a shop's pages are encoded and where they say so.
enum class PageCharset {
    Gbk,       // GBK, "charset=GBK" in the Content-Type header and the meta element
    Utf8,      // UTF-8, declared in the Content-Type header and the meta element
    Utf8Meta,  // UTF-8, declared only in a meta element (Content-Type "text/html")
};

struct Shop {
    int number = 0;
    PageCharset charset = PageCharset::Gbk;
    int layout = 1;          // listing layout 1..5
    int storeMarker = 1;     // page-count marker form on the shop's own search pages
    int categoryMarker = 1;  // page-count marker form on its category pages
    std::vector<std::string> categoryIds;
    std::vector<std::string> categoryNames;
    std::vector<std::size_t> items;  // positions in Catalog::items(), in shop order
    bool tmall() const { return layout >= 4; }
};

struct Sku {
    std::string price;
    std::string quantity;
    std::string outerId;
    std::string properties;
    std::string propertiesName;
    std::string skuId;
};

struct ItemDetail {
    // Scalar elements below "item", in the order they are written; name and value.
    std::vector<std::pair<std::string, std::string>> fields;
    std::string locationState;
    std::string locationCity;
    std::vector<std::pair<std::string, std::string>> foodSecurity;  // empty for non-food items
    std::vector<Sku> skus;
    std::vector<std::string> itemImages;                          // urls
    std::vector<std::pair<std::string, std::string>> propImages;  // properties, url
    std::string description;                                      // HTML, UTF-8, as the seller wrote it
    std::string wirelessDescription;                              // <wapDesc> document, UTF-8
    std::string sellPoint;
    // Written unescaped after the title and the outer id (raw quotes, commas, CR, LF).
    std::string rawTail;
};

// A category of the platform's catalog that the generated items use.
struct CategoryInfo {
    std::string cid;
    std::string name;
    bool food = false;
    bool sized = false;  // its items have sizes (20509) besides colours (1627207)
};
using ValueList = std::vector<std::pair<std::string, std::string>>;  // vid, name

const std::vector<CategoryInfo>& catalogCategories();
const CategoryInfo* catalogCategory(const std::string& cid);
// The values of the sale properties colour (1627207) and size (20509) that items use.
const ValueList& catalogColours();
const ValueList& catalogSizes();
// The brand values (20000) of the items of `shops` shops: shop s gives vid 3000000 + s.
ValueList catalogBrands(int shops);

class Catalog {
public:
    explicit Catalog(const Options& options);

    const std::vector<Shop>& shops() const { return shopList; }
    const std::vector<ItemSummary>& items() const { return itemList; }
    const Shop* shop(int number) const;
    const ItemSummary* findItem(const std::string& id) const;
    // Category number (1-based) of a category id in the shop, 0 when the shop has no such category.
    int categoryOf(const Shop& shop, const std::string& categoryId) const;
    // Items of a shop (category 0: all) in the order of orderType ("_hotsell": best sellers first).
    std::vector<const ItemSummary*> listing(const Shop& shop, int category,
                                            const std::string& orderType) const;

    // pictureBase: "http://127.0.0.1:PORT"; shopAddress: the shop's home page, for the description's links.
    ItemDetail detail(const ItemSummary& item, const std::string& pictureBase,
                      const std::string& shopAddress) const;

private:
    std::vector<Shop> shopList;
    std::vector<ItemSummary> itemList;
    std::unordered_map<std::string, std::size_t> byId;
};

}  // namespace kopirel::sim
