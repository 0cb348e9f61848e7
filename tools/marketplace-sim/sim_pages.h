#pragma once

// The marketplace's web pages as UTF-8 HTML; the server converts them to the charset of the page's
// shop (GBK unless the shop serves UTF-8) before sending.

#include <string>
#include <vector>

#include "sim_catalog.h"

namespace kopirel::sim {

std::string shopName(const Shop& shop);

struct ListingView {
    const Shop* shop = nullptr;
    std::vector<const ItemSummary*> items;  // the items of this page
    int totalItems = 0;
    int page = 1;
    int totalPages = 0;
    int layout = 1;
    int marker = 1;            // page-count marker form 1..4
    std::string itemLinkBase;  // "//host/item.htm?id=" (the listing's item links)
    std::string pictureBase;   // "http://127.0.0.1:PORT"
    std::string sortAddress;   // the address of this listing without pageNum, for the sort links
    bool inlineMarkup = true;  // false: the listing stands inside a template script element
};

// A shop search or listing page: item total, page count, the items between "排序" and "到第".
std::string listingPage(const ListingView& view);

// The shop's home page with links to its search page and its categories (shopBase: "http://host").
std::string shopHomePage(const Shop& shop, const std::string& shopBase);

// An item page carrying the id in marker form 1..4 and the title in "<title>" or "<title >"; its
// meta element names `charset`.
std::string itemPage(const ItemSummary& item, bool tmall, int markerForm, bool spacedTitle,
                     const std::string& pictureBase, PageCharset charset);

std::string lockPage();
std::string loginFormPage(const std::string& message);
std::string loginDonePage(const std::string& user);
std::string plainPage(const std::string& title, const std::string& body);
std::string notFoundPage();

}  // namespace kopirel::sim
