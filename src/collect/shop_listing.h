#pragma once
// Reading one shop listing page: the listing part of the page and the item links in it, cut out
// by the pattern set of the first page layout (ShopTemplate) that matches.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "web/browser_fetch.h"

namespace kopirel {

// How a layout takes the item id from its item pattern's captures.
enum class ItemIdRule {
    BetweenIdAndAmpersand,   // textBetween(capture 1, "id=", "&")
    Capture1,                // capture 1 as it is
    Capture2,                // capture 2 as it is
    Capture1BeforeAmpersand  // capture 1 up to its first "&" (all of it when it has none)
};

struct ShopTemplate {
    const char* name;          // GBK: "普通", "旺铺", "店铺街", "新天猫"
    const char* itemPattern;   // Perl syntax; matched ignoring case, "." also matching a line feed
    const char* pricePattern;  // capture 1 is the price
    ItemIdRule idRule;
    int titleCapture;  // 1 or 2
};

// The five listing layouts, in the order they are tried.
std::span<const ShopTemplate> shopTemplates();

// The listing part of a page: from just after the start of the first "排序" (the start of the
// page when there is none) up to the first "到第" after that; "" when there is no "到第".
std::string_view narrowListing(std::string_view page);

struct ListingItem {
    std::string title;
    std::string price;   // "" when the page has fewer price matches than item matches
    std::string itemId;  // never empty: matches with an empty id are skipped
};

struct ListingResult {
    const ShopTemplate* layout = nullptr;  // the first layout with a match, or none
    std::vector<ListingItem> items;
    std::vector<const ShopTemplate*> gaveUp;  // layouts whose pattern gave up on the page's size
};

// Finds the items of a listing part. A pattern that gives up (the matcher's complexity limit on
// huge or pathological markup) counts as no match and is reported in `gaveUp`.
ListingResult readListing(std::string_view listing);

// Finds the items of a page the hidden browser handed over: in the listing part of the page as
// the shop served it, whose markup the layouts were written for; only when no layout matches
// there, in that of the browser's outer HTML (a listing that the page's scripts built).
ListingResult readBrowserListing(const BrowserDocument& page);

}  // namespace kopirel
