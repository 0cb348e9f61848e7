#pragma once
// Item-details replies of the open platform, built for the suites.

#include <string>
#include <string_view>
#include <vector>

namespace kopirel::test {

// "<item_get_response><item>" + elements + "</item></item_get_response>": no declaration, so the
// bytes are read as they are (GBK).
inline std::string itemElementsReply(std::string_view elements) {
    return "<item_get_response><item>" + std::string(elements) + "</item></item_get_response>";
}

inline std::string element(std::string_view name, std::string_view text) {
    return "<" + std::string(name) + ">" + std::string(text) + "</" + std::string(name) + ">";
}

// A whole item as the gateway sends it: declared UTF-8, on sale, 9.90, five in stock, freight
// paid by the seller, the main pictures at `pictureUrls`; the description is written as given
// (entities left for the extraction).
inline std::string itemReply(const std::string& title, const std::vector<std::string>& pictureUrls = {},
                             const std::string& escapedDescription = "") {
    std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_get_response><item>";
    x += "<title>" + title + "</title><cid>50010850</cid><price>9.90</price><num>5</num>";
    x += "<approve_status>onsale</approve_status><freight_payer>seller</freight_payer>";
    x += "<desc>" + escapedDescription + "</desc><item_imgs>";
    for (const std::string& url : pictureUrls) x += "<item_img><url>" + url + "</url></item_img>";
    x += "</item_imgs></item></item_get_response>";
    return x;
}

}  // namespace kopirel::test
