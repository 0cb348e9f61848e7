#include "collect/shop_listing.h"

#include <gtest/gtest.h>

#include "fixture_pages.h"

namespace kopirel {
namespace {

using testing::fixturePage;

struct Expected {
    const char* title;
    const char* price;
    const char* id;
};

struct LayoutCase {
    const char* file;
    int layoutIndex;  // position in shopTemplates()
    std::vector<Expected> items;
};

TEST(ReadListing, eachLayoutYieldsItsRows) {
    const LayoutCase cases[] = {
        // The link without "&" after "id=" is skipped; its price still takes its position.
        {"layout1_plain.htm", 0, {{"红色 Shoe", "12.00", "1001"}, {"Blue Boot", "14.50", "1003"}}},
        // Three item matches, two price matches: the third row has no price.
        {"layout2_wangpu.htm",
         1,
         {{"羊毛 Bag", "35.00", "2001"}, {"Cap", "9.90", "2002"}, {"Scarf", "", "2003"}}},
        // The title comes from the link's title attribute.
        {"layout3_street.htm", 2, {{"红色帽子", "8.50", "3001"}, {"Green Hat", "7.00", "3002"}}},
        {"layout4_tmall.htm", 3, {{"天猫 Coat", "199.00", "4001"}, {"Tmall Gloves", "29.00", "4002"}}},
        {"layout5_tmall_unquoted.htm", 4, {{"Tmall Shirt", "99.00", "5001"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string page = fixturePage(c.file);
        ASSERT_FALSE(page.empty());
        const ListingResult result = readListing(narrowListing(page));
        ASSERT_EQ(result.layout, &shopTemplates()[c.layoutIndex]);
        EXPECT_TRUE(result.gaveUp.empty());
        ASSERT_EQ(result.items.size(), c.items.size());
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(result.items[i].title, c.items[i].title);
            EXPECT_EQ(result.items[i].price, c.items[i].price);
            EXPECT_EQ(result.items[i].itemId, c.items[i].id);
        }
    }
}

TEST(ReadListing, itemsOutsideTheListingPartAreNotRead) {
    const std::string page = fixturePage("layout1_plain.htm");
    const ListingResult whole = readListing(page);
    ASSERT_EQ(whole.items.size(), 4u);
    EXPECT_EQ(whole.items.front().itemId, "999");
    EXPECT_EQ(whole.items.back().itemId, "998");
}

TEST(NarrowListing, runsFromSortMarkerToNextPageJump) {
    EXPECT_EQ(narrowListing("head 排序 body 到第 tail"), std::string("排序 body ").substr(1));
    // No "排序": from the start of the page.
    EXPECT_EQ(narrowListing("body 到第 tail"), "body ");
    // No "到第": nothing to read.
    EXPECT_EQ(narrowListing("head 排序 body"), "");
    EXPECT_EQ(narrowListing(""), "");
    // Only a "到第" after "排序" ends the listing.
    EXPECT_EQ(narrowListing("到第 排序 body 到第"), std::string("排序 body ").substr(1));
}

TEST(ReadListing, noLayoutMatchGivesNoRows) {
    const ListingResult result = readListing("<html><body>nothing to see</body></html>");
    EXPECT_EQ(result.layout, nullptr);
    EXPECT_TRUE(result.items.empty());
}

TEST(ReadListing, megabyteOfMarkupEndsWithoutHanging) {
    // Openings of every layout's link, never closed: each lazy group would scan to the end from
    // every opening. The matcher either finishes or gives up; both count as no match.
    std::string listing;
    while (listing.size() < 1024 * 1024) {
        listing +=
            "<a target=\"_blank\" href=\"x\" <a class=\"item-name\" href=\"?id=1 <a title=\"t\"  "
            "href=\"?id=2 "
            "<a class=item-name href=\"?id=3\" \n";
    }
    const ListingResult result = readListing(listing);
    EXPECT_TRUE(result.items.empty());
    EXPECT_EQ(result.layout, nullptr);
    EXPECT_FALSE(result.gaveUp.empty());
}

TEST(ReadListing, largeRealListingIsReadWhole) {
    // 3000 items of the "旺铺" layout (about 400 KB) stay far below the matcher's budget.
    std::string listing;
    for (int i = 0; i < 3000; ++i) {
        listing += "<dd><a class=\"item-name\" href=\"http://item.example/item.htm?id=" + std::to_string(i) +
                   "\" target=\"_blank\">Item " + std::to_string(i) +
                   "</a><div class=\"pic\"><img src=\"x.jpg\"></div>\n"
                   "<span class=\"c-price\">" +
                   std::to_string(i) + ".00</span></dd>\n";
    }
    const ListingResult result = readListing(listing);
    EXPECT_TRUE(result.gaveUp.empty());
    ASSERT_EQ(result.items.size(), 3000u);
    EXPECT_EQ(result.items[2999].itemId, "2999");
    EXPECT_EQ(result.items[2999].price, "2999.00");
}

}  // namespace
}  // namespace kopirel
