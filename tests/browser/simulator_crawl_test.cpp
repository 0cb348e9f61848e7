// The crawl through the real browser against the loopback marketplace, an implementation of the
// marketplace's pages written independently of the engine. The simulator serves plain markup,
// written for each layout as its patterns read it, in GBK and in UTF-8: every layout, every kind of
// category address and every page-count form must give exactly the simulator's own items.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "browser/browser_profile.h"
#include "browser/qt_event_pump.h"
#include "browser/web_engine_page.h"
#include "collect/link_collector.h"
#include "core/address_settings.h"
#include "core/testing/recording_display.h"
#include "support/simulator_process.h"
#include "text/gbk.h"
#include "web/timed_request.h"

namespace kopirel {
namespace {

class NoRangeDialog : public PageRangePrompt {
public:
    std::optional<PageRange> askPageRange(int) override { return std::nullopt; }
};

class NoBrowser : public BrowserPage {
public:
    void navigate(const std::string&) override { ADD_FAILURE() << "no page is loaded in the browser"; }
    std::string shownAddress() const override { return {}; }
    bool documentComplete() const override { return true; }
    bool busy() const override { return false; }
    std::string outerHtml() override { return {}; }
    ServedSource servedSource() override { return {}; }
};

// What the simulator says about one item (its /_sim/items line).
struct SimItem {
    std::string categoryId;
    std::string id;
    std::string price;
    std::string title;  // GBK, escaped as the listing writes it
};

// The title as a listing page carries it, as GBK: the simulator's titles may hold "&", which the
// page writes as "&amp;" (they hold no other character that HTML escapes).
std::string listingTitle(const std::string& utf8Title) {
    return replaceAll(utf8ToGbk(utf8Title), "&", "&amp;");
}

// Every item of shop 1, from the simulator's own list (tab-separated: shop, index, category id,
// id, price, address, title in UTF-8).
std::vector<SimItem> simulatorItems(const std::string& hostPort) {
    std::vector<SimItem> items;
    for (const std::string& line : gbkSplit(fetchWithTimeout("http://" + hostPort + "/_sim/items"), "\n")) {
        const std::vector<std::string> fields = gbkSplit(line, "\t");
        if (fields.size() >= 7 && fields[0] == "1")
            items.push_back({fields[2], fields[3], fields[4], listingTitle(fields[6])});
    }
    return items;
}

enum class Target { Store, ScidCategory, CatIdCategory, WholeAddressCategory };

struct CrawlCase {
    const char* name;
    int layout;
    const char* charset;  // the simulator's --charset
    int marker;           // the page-count marker form
    Target target;
    bool readable;  // false: the path does not read this page-count form
};

void PrintTo(const CrawlCase& c, std::ostream* out) {
    *out << c.name;
}

// Shop 1 with four items on pages of two (two categories: two items each, one page).
constexpr int kItems = 4;
constexpr int kPageSize = 2;

class SimulatorCrawl : public ::testing::TestWithParam<CrawlCase> {};

TEST_P(SimulatorCrawl, givesEveryItemOfTheSimulatorAndNothingElse) {
    const CrawlCase& c = GetParam();
    test::SimulatorProcess simulator(
        KOPIREL_MARKETPLACE_SIM,
        {"--port", "0", "--shops", "1", "--items", std::to_string(kItems), "--page-size",
         std::to_string(kPageSize), "--categories", "2", "--layout", std::to_string(c.layout), "--charset",
         c.charset, "--page-marker", std::to_string(c.marker)});
    ASSERT_GT(simulator.port, 0);
    const std::string hostPort = "127.0.0.1:" + std::to_string(simulator.port);
    const std::string shop = "http://" + hostPort;

    const std::vector<SimItem> all = simulatorItems(hostPort);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kItems));
    const std::string category = all.front().categoryId;
    std::vector<SimItem> expected;
    for (const SimItem& item : all) {
        if (c.target == Target::Store || item.categoryId == category) expected.push_back(item);
    }

    std::string address;
    switch (c.target) {
        case Target::Store:
            address = shop + "/";
            break;
        case Target::ScidCategory:
            address =
                shop + "/search.htm?spm=a1z10.1-c.w5002&search=y&scid=" + category + "&checkedRange=true";
            break;
        case Target::CatIdCategory:
            address = shop + "/category-" + category + ".htm?search=y&catName=" + category;
            break;
        case Target::WholeAddressCategory:
            address = shop + "/shop/1/category-" + category + ".htm?searcy_type=item&s=0";
            break;
    }

    BrowserProfile profile(std::filesystem::path(std::getenv("KOPIREL_HOME")) / "sim-profile");
    WebEnginePage page(profile);
    QtEventPump events;
    NoRangeDialog noDialog;
    AddressSettings addresses;
    addresses.itemPageHost = hostPort + "/taobao-item";
    addresses.tmallItemPageHost = hostPort + "/tmall-item";
    addresses.securityPageAddress = "http://" + hostPort + "/security/";
    AppModel model;
    RecordingDisplay display;
    LinkCollector collector(model, display, addresses, page, events, noDialog);
    model.collectMode = c.target == Target::Store ? CollectMode::Store : CollectMode::Category;
    collector.addToList(address);

    const std::string log = gbkToUtf8(model.log.text());
    if (!c.readable) {
        EXPECT_EQ(model.items.count(), 0u);
        EXPECT_TRUE(gbkContains(model.log.text(), "  该店铺未识别到宝贝！")) << log;
        return;
    }
    using Row = std::tuple<std::string, std::string, std::string>;  // id, title, price
    std::vector<Row> got;
    std::vector<Row> wanted;
    for (std::size_t i = 0; i < model.items.count(); ++i) {
        const ItemRow row = *model.items.row(i);
        got.emplace_back(row.itemId, row.title, row.price);
        EXPECT_EQ(row.address, "http://" + addresses.itemPageHost + "/item.htm?id=" + row.itemId);
    }
    for (const SimItem& item : expected) wanted.emplace_back(item.id, item.title, item.price);
    // A category is listed by sales, the shop in its own order.
    std::sort(got.begin(), got.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(got, wanted) << log;

    // One request per page loaded: the served page comes from the browser's cache.
    const int pages = (static_cast<int>(expected.size()) + kPageSize - 1) / kPageSize;
    EXPECT_EQ(collector.crawlState().pagesRead, pages);
    EXPECT_EQ(simulator.counter("listing.ok"), pages + 1) << "pages " << pages;
    std::cout << "[ figures  ] " << c.name << ": pages " << pages << ", rows " << model.items.count()
              << ", listing requests " << simulator.counter("listing.ok") << " for " << pages + 1
              << " page loads\n";
}

// Each shop layout in GBK and in UTF-8 (declared in the header or only in a meta element), each
// kind of category address, and each page-count form on the paths that read it.
INSTANTIATE_TEST_SUITE_P(
    EveryLayoutCharsetAndAddress, SimulatorCrawl,
    ::testing::Values(CrawlCase{"shop_layout1_gbk_form1", 1, "gbk", 1, Target::Store, true},
                      CrawlCase{"shop_layout1_utf8_form3", 1, "utf-8", 3, Target::Store, true},
                      CrawlCase{"shop_layout2_gbk_form4", 2, "gbk", 4, Target::Store, true},
                      CrawlCase{"shop_layout2_utf8meta_form1", 2, "utf-8-meta", 1, Target::Store, true},
                      CrawlCase{"shop_layout3_gbk_form3", 3, "gbk", 3, Target::Store, true},
                      CrawlCase{"shop_layout3_utf8_form4", 3, "utf-8", 4, Target::Store, true},
                      CrawlCase{"shop_layout4_gbk_form1", 4, "gbk", 1, Target::Store, true},
                      CrawlCase{"shop_layout4_utf8meta_form3", 4, "utf-8-meta", 3, Target::Store, true},
                      CrawlCase{"shop_layout5_gbk_form4", 5, "gbk", 4, Target::Store, true},
                      CrawlCase{"shop_layout5_utf8_form1", 5, "utf-8", 1, Target::Store, true},
                      CrawlCase{"scid_layout1_utf8_form2", 1, "utf-8", 2, Target::ScidCategory, true},
                      CrawlCase{"scid_layout4_gbk_form3", 4, "gbk", 3, Target::ScidCategory, true},
                      CrawlCase{"catid_layout3_utf8meta_form2", 3, "utf-8-meta", 2, Target::CatIdCategory,
                                true},
                      CrawlCase{"catid_layout2_utf8_form4", 2, "utf-8", 4, Target::CatIdCategory, true},
                      CrawlCase{"whole_layout5_gbk_form2", 5, "gbk", 2, Target::WholeAddressCategory, true},
                      CrawlCase{"whole_layout1_gbk_form1", 1, "gbk", 1, Target::WholeAddressCategory, true},
                      CrawlCase{"shop_does_not_read_form2", 5, "gbk", 2, Target::Store, false}),
    [](const ::testing::TestParamInfo<CrawlCase>& crawl) { return std::string(crawl.param.name); });

// An item page gives its real title whether the shop serves it in GBK or in UTF-8.
TEST(SimulatorItemPage, titleIsReadInEveryCharset) {
    for (const char* charset : {"gbk", "utf-8", "utf-8-meta"}) {
        SCOPED_TRACE(charset);
        test::SimulatorProcess simulator(
            KOPIREL_MARKETPLACE_SIM, {"--port", "0", "--shops", "1", "--items", "1", "--charset", charset});
        ASSERT_GT(simulator.port, 0);
        const std::string hostPort = "127.0.0.1:" + std::to_string(simulator.port);
        const std::vector<SimItem> items = simulatorItems(hostPort);
        ASSERT_EQ(items.size(), 1u);

        AppModel model;
        RecordingDisplay display;
        AddressSettings addresses;
        NoRangeDialog noDialog;
        QtEventPump events;
        NoBrowser noBrowser;  // an item page is fetched with the engine's own request
        LinkCollector collector(model, display, addresses, noBrowser, events, noDialog);
        ASSERT_TRUE(
            collector.captureSingleItem("http://" + hostPort + "/taobao-item/item.htm?id=" + items[0].id));
        EXPECT_EQ(model.items.row(0)->title, items[0].title + "-淘宝网");
        EXPECT_EQ(model.items.row(0)->itemId, items[0].id);
    }
}

}  // namespace
}  // namespace kopirel
