#include "collect/link_collector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <future>
#include <optional>

#include "browser_fakes.h"
#include "core/address_settings.h"
#include "core/testing/recording_display.h"
#include "fixture_pages.h"
#include "support/refused_port.h"
#include "text/gbk.h"

namespace kopirel {
using namespace std::string_literals;
namespace {

using testing::FakeClock;
using testing::FakeEventPump;
using testing::fixtureUtf8;
using testing::ScriptedBrowserPage;
using testing::ScriptedPage;
using testing::utf8Text;

// Takes the place of the page range dialog. It notes the total it is asked about and returns the
// preset answer; left unset, that answer means the user declined. An empty asked list proves the
// dialog did not open.
class ScriptedPageRange : public PageRangePrompt {
public:
    std::optional<PageRange> askPageRange(int totalPages) override {
        asked.push_back(totalPages);
        return answer;
    }
    std::optional<PageRange> answer;
    std::vector<int> asked;
};

// The log's messages without their date-time text and line end (messages begin with two blanks).
std::vector<std::string> logMessages(const OperationLog& log) {
    std::vector<std::string> messages;
    for (const std::string& line : gbkSplit(log.text(), "\r\n")) {
        // The log text ends with a line end, so splitting leaves an empty last piece.
        if (line.empty()) continue;
        const std::size_t at = line.find("  ");
        // The cut starts at the two blanks and keeps them, which is why the expected messages
        // below begin with two blanks. This relies on the date-time text having no two blanks in a
        // row itself. A line without them is kept whole, so it shows up in a failed comparison.
        messages.push_back(at == std::string::npos ? line : line.substr(at));
    }
    return messages;
}

// Builds a search page in UTF-8 that states 230 items, while the page count depends on the markup
// passed in. That markup is appended unchanged, so it has to be ASCII or UTF-8 already. The blanks
// around 230 are there to be trimmed: the log is expected to say "共搜索到：230 个商品".
std::string searchPage(const std::string& pageInfoMarkup) {
    return utf8Text(u8"<html><body><div>共搜索到<span> 230 </span>个符合条件的商品。</div>") +
           pageInfoMarkup + "</body></html>";
}

// GoogleTest builds a new fixture for each test, so nothing carries over between tests, only
// between the cases of a loop inside one.
class LinkCollectorTest : public ::testing::Test {
protected:
    LinkCollectorTest() {
        addresses.itemPageHost = "item.example";
        addresses.tmallItemPageHost = "detail.example";
        addresses.securityPageAddress = "sec.example";
        // Served for any address without a page of its own. It lists three items and has no page
        // count, so a run of n listing pages normally adds 3 * n rows, while a first page left to
        // the fallback ends the run.
        browser.fallback.html = fixtureUtf8("layout2_wangpu.htm");
    }

    // Sets mode and address together, as the collector takes the mode from the model and the
    // address as an argument. Called from an event callback, it changes both under a running
    // addToList.
    void type(CollectMode mode, const std::string& address) {
        model.collectMode = mode;
        typed = address;
    }

    std::vector<std::string> messages() const { return logMessages(model.log); }

    AppModel model;
    std::string typed;  // the address the user typed
    RecordingDisplay display;
    AddressSettings addresses;
    FakeClock clock;
    FakeEventPump events{clock};
    ScriptedBrowserPage browser{clock};
    ScriptedPageRange pageRange;
    std::string itemPage;
    std::string itemContentType;
    std::vector<std::string> itemFetches;
    std::optional<std::shared_future<void>> itemPageHeld;  // the item page answers once it is set
    // Declared last because it is built from the members above; it is also destroyed first, before
    // anything it was given.
    LinkCollector collector{
        model, display, addresses, browser, events, pageRange, [this](const std::string& a) {
            // The address is noted before the wait, so a held request already counts as made. The
            // page and content type are read after it, as they stand when the answer is released.
            itemFetches.push_back(a);
            if (itemPageHeld) itemPageHeld->wait();
            return FetchedPage(itemPage, itemContentType);
        }};
};

TEST_F(LinkCollectorTest, blankAddressOrNoModeDoesNothing) {
    // Blanks and a tab count as no address. The run ends silently, unlike a wrong address, which
    // logs a line.
    type(CollectMode::SingleItem, "  \t ");
    collector.addToList(typed);
    // The address is a usable one here, so it is the missing mode alone that stops the run.
    type(CollectMode::None, "http://item.example/item.htm?id=1");
    collector.addToList(typed);
    EXPECT_TRUE(itemFetches.empty());
    EXPECT_TRUE(browser.navigations.empty());
    EXPECT_EQ(model.items.count(), 0u);
    EXPECT_EQ(model.log.text(), "");
}

// A single item page that takes long to answer does not stop the window: its events run while the
// request waits, and the row is added only once the page is in.
TEST_F(LinkCollectorTest, aSlowItemPageLetsTheWindowsEventsRunUntilItAnswers) {
    std::promise<void> answer;
    itemPageHeld = answer.get_future().share();
    itemPage = "itemId:\"123\",<title>Shoe</title>";
    std::size_t rowsWhileWaiting = 0;
    // The answer is released from inside an event round. A fetch that blocked the window without
    // running events would therefore never get its page, and the test would hang.
    events.onEvents = [&] {
        rowsWhileWaiting = std::max(rowsWhileWaiting, model.items.count());
        // Must be an exact match: further rounds may follow before the page is noticed, and
        // setting a promise a second time throws.
        if (events.eventRounds == 3) answer.set_value();
    };
    type(CollectMode::SingleItem, "http://item.example/item.htm?id=123");
    collector.addToList(typed);
    EXPECT_GE(events.eventRounds, 3);
    // Holds the largest count seen in any round, so a row that appeared early would be caught even
    // if it was removed again by a later round.
    EXPECT_EQ(rowsWhileWaiting, 0u);
    ASSERT_EQ(model.items.count(), 1u);
    EXPECT_EQ(model.items.row(0)->title, "Shoe");
}

struct SingleItemCase {
    const char* name;
    std::string page;
    const char* title;  // nullptr: no row, the failure line after the line that says why
    const char* id;
    const char* why = nullptr;
};

TEST_F(LinkCollectorTest, singleItemTakesIdAndTitleByTheirMarkers) {
    const SingleItemCase cases[] = {
        {"double-quoted id", "<script>itemId:\"123\",</script><title>Shoe</title>", "Shoe", "123"},
        {"single-quoted id", "itemId:'77', <title>Hat - shop</title>", "Hat - shop", "77"},
        {"hidden field", "<input name=\"item_id\" value=\"88\"/><title>Cap</title>", "Cap", "88"},
        {"only the J_itemId form", "<input id=\"J_itemId\" value='55'/><TITLE>Bag</TITLE>", "Bag", "55"},
        {"blank id falls through to the next marker", "itemId:\" \", J_itemId\" value='9'/><title>X</title>",
         "X", "9"},
        {"title with a blank before >", "itemId:\"5\",<title >Coat</title>", "Coat", "5"},
        {"title kept untrimmed", "itemId:\"6\",<title> 红色 </title>", " 红色 ", "6"},
        {"title as a seller reads it", "itemId:\"7\",<title>买2件&amp;送1件&#x2F;&quot;</title>",
         "买2件&送1件/\"", "7"},
        {"zero bytes do not cut the page", "<p>\0\0</p>itemId:\"12\",<title>Z</title>"s, "Z", "12"},
        {"no title", "itemId:\"123\",<p>no title</p>", nullptr, nullptr, "  页面中没有宝贝的标记"},
        {"blank title", "itemId:\"123\",<title>  </title>", nullptr, nullptr, "  页面中没有宝贝的标记"},
        {"no id", "<title>Shoe</title>", nullptr, nullptr, "  页面中没有宝贝的标记"},
        {"empty page", "", nullptr, nullptr, "  宝贝页面未取到：服务器的应答为空"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.items.clear();
        itemPage = c.page;
        type(CollectMode::SingleItem, " http://item.example/item.htm?id=1 ");
        const std::size_t linesBefore = messages().size();
        collector.addToList(typed);
        ASSERT_EQ(itemFetches.back(), typed);  // fetched exactly as typed
        if (c.title) {
            ASSERT_EQ(model.items.count(), 1u);
            EXPECT_EQ(*model.items.row(0), (ItemRow{c.title, "", typed, c.id, false}));
            EXPECT_EQ(display.itemCount(), std::optional<std::size_t>(1));
            EXPECT_EQ(messages().size(), linesBefore);
        } else {
            EXPECT_EQ(model.items.count(), 0u);
            ASSERT_EQ(messages().size(), linesBefore + 2);
            EXPECT_EQ(messages()[linesBefore], c.why);
            EXPECT_EQ(messages().back(), "  地址输入不正确，未识别到宝贝！");
        }
    }
}

// A page that gives no item says what happened, in the line before the failure line: the request
// failed (and why), or the page came without the item's marks (with its status when not 2xx).
TEST(SingleItemFailureLine, saysWhatBecameOfThePage) {
    FetchedPage errorPage("<html>not found</html>");
    errorPage.status = 404;
    FetchedPage emptyErrorPage;
    emptyErrorPage.status = 500;
    const std::pair<FetchedPage, const char*> cases[] = {
        {FetchedPage::failed(WebError::Timeout), "  宝贝页面未取到：90秒内没有应答"},
        {FetchedPage::failed(WebError::NotSent, NotSentReason::TimedOut), "  宝贝页面未取到：90秒内没有应答"},
        {FetchedPage::failed(WebError::NotSent, NotSentReason::Refused), "  宝贝页面未取到：连接被拒绝"},
        {FetchedPage::failed(WebError::NotSent, NotSentReason::NoSuchHost), "  宝贝页面未取到：找不到服务器"},
        {FetchedPage::failed(WebError::ConnectionLost), "  宝贝页面未取到：连接在应答前断开"},
        {FetchedPage::failed(WebError::InvalidRequest), "  宝贝页面未取到：请求地址或方法无效，请求没有发出"},
        {FetchedPage("<html></html>"), "  页面中没有宝贝的标记"},
        {errorPage, "  页面中没有宝贝的标记（服务器应答 HTTP 状态 404）"},
        {emptyErrorPage, "  宝贝页面未取到：服务器应答 HTTP 状态 500"},
    };
    for (const auto& [page, line] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(singleItemFailureLine(page), line);
    }
}

// The reason comes from the engine's own request: a refused connection and an address the engine
// does not send are told apart, and neither waits for the limit.
TEST(FetchItemPageWithEngine, tellsWhyNoPageCame) {
    const int port = test::refusedLoopbackPort();
    ASSERT_GT(port, 0);
    const std::string refused = "http://127.0.0.1:" + std::to_string(port) + "/item.htm?id=1";
    const FetchedPage notListening = fetchItemPageWithEngine(refused);
    EXPECT_EQ(notListening.error, WebError::NotSent);
    EXPECT_EQ(singleItemFailureLine(notListening), "  宝贝页面未取到：连接被拒绝");
    const FetchedPage badAddress = fetchItemPageWithEngine("http://bad host/item.htm");
    EXPECT_EQ(badAddress.error, WebError::InvalidRequest);
    EXPECT_EQ(badAddress.body, "");
}

TEST_F(LinkCollectorTest, itemPageDeclaringUtf8IsReadAsGbk) {
    // The same markup in two encodings; whichever is fetched, the title has to come out in the
    // same GBK bytes.
    const std::string utf8Page = utf8Text(u8"itemId:\"31\",<title>羊毛围巾-淘宝网</title>");
    const std::string gbkPage = "itemId:\"31\",<title>羊毛围巾-淘宝网</title>";
    struct CharsetCase {
        const char* name;
        std::string page;
        const char* contentType;
    };
    // The Content-Type header decides first, then the page's own declaration or byte-order mark,
    // and with none of them the page is taken as GBK. In the last case the meta element claims
    // UTF-8 over GBK bytes, so following it instead of the header would garble the title.
    const CharsetCase cases[] = {
        {"UTF-8 in the Content-Type header", utf8Page, "text/html; charset=UTF-8"},
        {"UTF-8 in a meta element", "<head><meta charset=\"utf-8\">" + utf8Page, "text/html"},
        {"UTF-8 in an http-equiv meta element",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">" + utf8Page, ""},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + utf8Page, ""},
        {"GBK page", gbkPage, "text/html; charset=gbk"},
        {"GBK page without any declaration", gbkPage, ""},
        {"the header wins over the meta element", "<meta charset=\"utf-8\">" + gbkPage,
         "text/html; charset=GBK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.items.clear();
        itemPage = c.page;
        itemContentType = c.contentType;
        type(CollectMode::SingleItem, "http://item.example/item.htm?id=31");
        collector.addToList(typed);
        ASSERT_EQ(model.items.count(), 1u);
        EXPECT_EQ(model.items.row(0)->title, "羊毛围巾-淘宝网");
        EXPECT_EQ(model.items.row(0)->itemId, "31");
    }
}

TEST_F(LinkCollectorTest, sameItemTwiceGivesTwoRowsAndNoCrawlContinuation) {
    // An earlier crawl left a range above 35 behind; adding one item must not reopen the dialog.
    collector.crawlState().lastPage = 40;
    // Together with the last page of 40, this makes the leftover state look like a crawl with all
    // its pages still to read.
    collector.crawlState().pagesRead = 0;
    itemPage = "itemId:\"123\",<title>Shoe</title>";
    type(CollectMode::SingleItem, "http://item.example/item.htm?id=123");
    collector.addToList(typed);
    // Duplicates are kept here because no skip callback has been set.
    collector.addToList(typed);
    EXPECT_EQ(model.items.count(), 2u);
    EXPECT_EQ(model.items.row(0), model.items.row(1));
    EXPECT_EQ(display.itemCount(), std::optional<std::size_t>(2));
    EXPECT_TRUE(pageRange.asked.empty());
    EXPECT_TRUE(browser.navigations.empty());
}

TEST_F(LinkCollectorTest, skippingDuplicatesCountsTheItemsAlreadyListed) {
    bool skip = true;
    // The flag is captured by reference and asked again during later runs, so changing it below
    // takes effect without setting the callback anew.
    collector.setSkipDuplicates([&] { return skip; });
    itemPage = "itemId:\"123\",<title>Shoe</title>";
    type(CollectMode::SingleItem, "http://item.example/item.htm?id=123");
    collector.addToList(typed);
    collector.addToList(typed);
    EXPECT_EQ(model.items.count(), 1u);
    EXPECT_EQ(messages(), (std::vector<std::string>{"  已跳过列表中已有的宝贝：1 个"}));

    // Every listing page of the fixture shop holds the same three items: pages 2 and 3 add none.
    browser.pages["http://shop1.example/search.htm?search=y"].html =
        searchPage(R"(<span class="page-info">1/3</span>)");
    type(CollectMode::Store, "http://shop1.example/index.htm");
    collector.addToList(typed);
    // One single item plus the three of listing page 1; pages 2 and 3 repeat those three.
    EXPECT_EQ(model.items.count(), 4u);
    const auto lines = messages();
    // One line for page 2 and one for page 3, each naming the number skipped on that page.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  已跳过列表中已有的宝贝：3 个"), 2);
    // The closing total covers the whole list, so the item added before the crawl is in it: 1 + 3
    // = 4.
    EXPECT_EQ(lines.back(), "  宝贝下载完成 【共提取了：  4  个宝贝】");

    // Switched off, the same shop is added again whole.
    skip = false;
    collector.addToList(typed);
    // All three pages now add their items again: 4 + 3 * 3 = 13.
    EXPECT_EQ(model.items.count(), 13u);
}

TEST_F(LinkCollectorTest, storeReadsEveryPageOfAShortShop) {
    browser.pages["http://shop1.example/search.htm?search=y"].html =
        searchPage(R"(<span class="page-info">1/3</span>)");
    type(CollectMode::Store, "http://shop1.example/index.htm");
    collector.addToList(typed);

    EXPECT_TRUE(pageRange.asked.empty());
    // Three pages take four loads. The search address, formed from the host of the typed one, is
    // read for the counts, and listing page 1 is then loaded under an address of its own.
    EXPECT_EQ(browser.navigations, (std::vector<std::string>{
                                       "http://shop1.example/search.htm?search=y",
                                       "http://shop1.example/search.htm?&pageNum=1",
                                       "http://shop1.example/search.htm?&pageNum=2",
                                       "http://shop1.example/search.htm?&pageNum=3",
                                   }));
    // The number after each page is the running size of the list, 3, 6, 9, not what that page
    // alone gave.
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "  共搜索到：230 个商品",
                              "  宝贝页码从第 1 页到第  3  页下载，总页码数是 3 页！",
                              "  线程：1  正在读取宝贝列表 第：  1 /3 页",
                              "  线程：1  读取成功，成功提取了：  3  个宝贝",
                              "  线程：1  正在读取宝贝列表 第：  2 /3 页",
                              "  线程：1  读取成功，成功提取了：  6  个宝贝",
                              "  线程：1  正在读取宝贝列表 第：  3 /3 页",
                              "  线程：1  读取成功，成功提取了：  9  个宝贝",
                              "  宝贝下载完成 【共提取了：  9  个宝贝】",
                          }));
    ASSERT_EQ(model.items.count(), 9u);
    EXPECT_EQ(*model.items.row(0),
              (ItemRow{"羊毛 Bag", "35.00", "http://item.example/item.htm?id=2001", "2001", false}));
    // An item without a price still gets its row, with the price left empty.
    EXPECT_EQ(model.items.row(2)->price, "");
    EXPECT_EQ(display.itemCount(), std::optional<std::size_t>(9));
    EXPECT_EQ(collector.crawlState().pagesRead, 3);
}

TEST_F(LinkCollectorTest, longShopIsNarrowedInTheDialog) {
    browser.pages["https://shop1.example/search.htm?search=y"].html =
        searchPage(R"(<b class="ui-page-s-len">1/40</b>)");
    // Both ends are included: pages 10 to 20 are 11 pages, which with the search page makes 12
    // loads, and 11 * 3 = 33 rows.
    pageRange.answer = PageRange{10, 20};
    // The scheme as typed is kept for every listing page.
    type(CollectMode::Store, "https://shop1.example/");
    collector.addToList(typed);

    EXPECT_EQ(pageRange.asked, std::vector<int>{40});
    ASSERT_EQ(browser.navigations.size(), 12u);
    EXPECT_EQ(browser.navigations[1], "https://shop1.example/search.htm?&pageNum=10");
    EXPECT_EQ(browser.navigations.back(), "https://shop1.example/search.htm?&pageNum=20");
    const auto lines = messages();
    ASSERT_GE(lines.size(), 3u);
    // This line names the full range of the shop in spite of the answer. The narrowed range shows
    // in the progress lines, which give its end, 20, where the total would stand.
    EXPECT_EQ(lines[1], "  宝贝页码从第 1 页到第  40  页下载，总页码数是 40 页！");
    EXPECT_EQ(lines[2], "  线程：1  正在读取宝贝列表 第：  10 /20 页");
    EXPECT_EQ(lines.back(), "  宝贝下载完成 【共提取了：  33  个宝贝】");
    EXPECT_EQ(model.items.count(), 33u);
}

struct StoreFailureCase {
    const char* name;
    const char* address;
    std::string searchPage;  // served for the search page of shop1.example
    // The lines this case alone adds to the log, in order.
    std::vector<std::string> expected;
    // The totals put to the dialog; empty means it must not open.
    std::vector<int> dialogAsked;
};

TEST_F(LinkCollectorTest, storeFailuresEndBeforeAnyListingPage) {
    const std::string wrong = "  店铺地址输入不正确，未识别到宝贝！";
    const std::string noItems = "  该店铺未识别到宝贝！";
    const std::string found = "  共搜索到：230 个商品";
    // A refused address logs the wrong-address line alone. An empty search page logs that line
    // too, but the run goes on to report a blank item count and then no items. A page total that
    // is missing, zero, negative or not a number ends as a shop without items.
    const StoreFailureCase cases[] = {
        {"no slash after the host", "http://shop1.example", "", {wrong}, {}},
        {"no scheme", "shop1.example/", "", {wrong}, {}},
        {"item page host", "http://item.example/item.htm?id=1", "", {wrong}, {}},
        {"tmall item page host", "https://detail.example/item.htm?id=1", "", {wrong}, {}},
        {"empty search page", "http://shop1.example/", "", {wrong, "  共搜索到： 个商品", noItems}, {}},
        {"no page info", "http://shop1.example/", searchPage("<p>nothing</p>"), {found, noItems}, {}},
        {"page total zero",
         "http://shop1.example/",
         searchPage(R"(<span class="page-info">1/0</span>)"),
         {found, noItems},
         {}},
        {"page total not a number",
         "http://shop1.example/",
         searchPage(R"(<span class="page-info">1/x</span>)"),
         {found, noItems},
         {}},
        {"negative page total",
         "http://shop1.example/",
         searchPage(R"(<span class="page-info">1/-4</span>)"),
         {found, noItems},
         {}},
        // Only a category reads the unquoted page-info marker.
        {"unquoted marker",
         "http://shop1.example/",
         searchPage("<span class=page-info>1/3</span>"),
         {found, noItems},
         {}},
        // An enormous total reaches the dialog as the largest int; declining it reads nothing.
        {"enormous page total",
         "http://shop1.example/",
         searchPage(R"(<span class="page-info">1/999999999999999999999</span>)"),
         {found, "  宝贝页码从第 1 页到第  2147483647  页下载，总页码数是 2147483647 页！"},
         {INT_MAX}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t linesBefore = messages().size();
        browser.navigations.clear();
        pageRange.asked.clear();
        browser.pages["http://shop1.example/search.htm?search=y"].html = c.searchPage;
        type(CollectMode::Store, c.address);
        collector.addToList(typed);
        const auto lines = messages();
        // Only the tail is compared, since the log keeps the lines of earlier cases.
        EXPECT_EQ(std::vector<std::string>(lines.begin() + linesBefore, lines.end()), c.expected);
        EXPECT_EQ(pageRange.asked, c.dialogAsked);
        // The search page is the one load allowed; a second would mean that a listing page was
        // read.
        EXPECT_LE(browser.navigations.size(), 1u);
        EXPECT_EQ(model.items.count(), 0u);
    }
}

TEST_F(LinkCollectorTest, itemAddedDuringACategoryCrawlLeavesTheCrawlWhole) {
    const std::string category = "http://shop1.example/search.htm?x=1&catId=123&y=2";
    browser.pages[category].html = searchPage("<span class=page-info>1/3</span>");
    itemPage = "itemId:\"9\",<title>Single</title>";
    // The user switches to single items and adds one while the category's first page loads, or
    // while its page 1 is read.
    for (const std::size_t whileLoading : {1u, 2u}) {
        SCOPED_TRACE(whileLoading);
        model.items.clear();
        browser.navigations.clear();
        type(CollectMode::Category, category);
        bool added = false;
        events.onEvents = [&] {
            // The count of loads tells the moment: 1 is the category's first page, 2 its listing
            // page 1. A single item is fetched without the browser, so the count stays the same
            // during the nested call.
            if (added || browser.navigations.size() != whileLoading) return;
            // Set before the nested addToList, which runs events while it waits and would
            // otherwise enter this branch again and again.
            added = true;
            // Overwrites the mode and the typed address while the outer call is still running, so
            // the crawl must not depend on either once it has started.
            type(CollectMode::SingleItem, "http://item.example/item.htm?id=9");
            collector.addToList(typed);
        };
        collector.addToList(typed);

        ASSERT_TRUE(added);
        // The category's first page and listing pages 1 to 3: the nested run neither ended the
        // crawl nor repeated a page.
        ASSERT_EQ(browser.navigations.size(), 4u);
        EXPECT_EQ(
            browser.navigations[3],
            "http://shop1.example/search.htm?&search=y&catId=123&viewType=grid&orderType=_hotsell&pageNum=3");
        // The single item plus three pages of three items, 10 rows.
        EXPECT_EQ(model.items.count(), 1u + 3u * 3u);
    }
}

struct CategoryCase {
    const char* name;
    const char* address;
    const char* firstListingPage;
};

TEST_F(LinkCollectorTest, categoryListingAddressesFollowTheKeyKind) {
    // With scid or catId in the query, the listing address is rebuilt on the same scheme and host
    // from the key alone, and parts such as x=1 are dropped. In category-456-2.htm the first
    // number is the key, read as catId=456. A category page that also has scid keeps its whole
    // address and just gets the page number appended.
    const CategoryCase cases[] = {
        {"scid", "http://shop1.example/search.htm?x=1&scid=77&viewType=grid",
         "http://shop1.example/search.htm?&search=y&scid=77&viewType=grid&orderType=_hotsell&pageNum=1"},
        {"catId", "http://shop1.example/search.htm?x=1&catId=123&y=2",
         "http://shop1.example/search.htm?&search=y&catId=123&viewType=grid&orderType=_hotsell&pageNum=1"},
        {"category page", "https://shop1.example/category-456-2.htm",
         "https://shop1.example/search.htm?&search=y&catId=456&viewType=grid&orderType=_hotsell&pageNum=1"},
        {"category page with scid", "http://shop1.example/category-456-2.htm?a=1&scid=7&b",
         "http://shop1.example/category-456-2.htm?a=1&scid=7&b&pageNum=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        browser.navigations.clear();
        browser.pages[c.address].html = searchPage("<span class=page-info>1/2</span>");
        type(CollectMode::Category, c.address);
        collector.addToList(typed);
        ASSERT_EQ(browser.navigations.size(), 3u);
        EXPECT_EQ(browser.navigations[0], c.address);
        EXPECT_EQ(browser.navigations[1], c.firstListingPage);
    }
    // Rows add up over the loop: four cases, each with two pages of three items.
    EXPECT_EQ(model.items.count(), 4u * 6u);
}

TEST_F(LinkCollectorTest, categoryWithoutKeyOrItems) {
    // The key stands right after "?" here and is not recognised, though the same scid=77 after "&"
    // is accepted in the table above. The address is refused before anything is loaded.
    type(CollectMode::Category, "http://shop1.example/search.htm?scid=77&viewType=grid");
    collector.addToList(typed);
    EXPECT_TRUE(browser.navigations.empty());
    type(CollectMode::Category, "http://shop1.example/search.htm?x=1&catId=5&y");
    collector.addToList(typed);  // the fallback page has no page info
    // The first line belongs to the refused address. The other two come from the second run, whose
    // first page has neither an item count nor a page count; the blank count is logged all the
    // same.
    EXPECT_EQ(messages(), (std::vector<std::string>{"  分类地址输入不正确，未识别到宝贝！",
                                                    "  共搜索到： 个商品", "  该分类未识别到宝贝！"}));
}

TEST_F(LinkCollectorTest, lockedAndUnreadablePagesStillCountAsRead) {
    browser.pages["http://shop1.example/search.htm?search=y"].html =
        searchPage(R"(<span class="page-info">1/3</span>)");
    // Page 2 is the lock page; page 3 is a megabyte of markup the patterns give up on.
    browser.pages["http://shop1.example/search.htm?&pageNum=2"] =
        ScriptedPage{"<html>locked</html>", "http://sec.example/query.htm", 0, false, {}};
    // The two words frame the listing in the other hand-written pages as well, so the junk between
    // them gets as far as the patterns.
    std::string hostile = utf8Text(u8"排序");
    // No tag is ever closed in these lines, so each repeat offers the patterns new beginnings of
    // item links and no end.
    while (hostile.size() < 1024 * 1024)
        hostile += "<a class=item-name href=\"?id=1 <a title=\"t\"  href=\"?id=2 \n";
    browser.pages["http://shop1.example/search.htm?&pageNum=3"].html = hostile + utf8Text(u8"到第");
    type(CollectMode::Store, "http://shop1.example/");
    collector.addToList(typed);

    const auto lines = messages();
    const std::string lock = "  线程：1  淘宝锁定，请换账号登陆或换IP或稍后再试！";
    // One locked page gives three lines: it completes at once, is still held for three cycles, and
    // a line is logged in each.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), lock), 3);
    // gbkContains is used rather than a byte search, which could match across the halves of
    // neighbouring two-byte characters.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return gbkContains(l, "放弃匹配"); }) > 0,
              true);
    EXPECT_EQ(lines.back(), "  宝贝下载完成 【共提取了：  3  个宝贝】");
    EXPECT_EQ(model.items.count(), 3u);
    // A page that yields nothing does not stop the crawl: page 3 is still read after the locked
    // page 2, and the total stays at the three items of page 1.
    EXPECT_EQ(collector.crawlState().pagesRead, 3);
}

// A GBK page as the shop serves it.
ServedSource served(const std::string& gbkPage) {
    return ServedSource{gbkPage, "text/html; charset=GBK"};
}

TEST_F(LinkCollectorTest, listingIsReadFromTheServedPageBeforeTheOuterHtml) {
    // The served markup of the unquoted "新天猫" layout; the browser's outer HTML quotes its class, so
    // there the "旺铺" pattern matches and its id rule would keep the rest of the query.
    const std::string servedListing =
        "排序<a class=item-name href=\"http://item.example/item.htm?id=61&amp;rn=ab\" target=_blank>"
        "帽子</a><span class=c-price>12.00</span>到第";
    const std::string outerListing = utf8Text(
        u8"排序<a class=\"item-name\" href=\"http://item.example/item.htm?id=61&amp;rn=ab\" "
        u8"target=\"_blank\">"
        u8"帽子</a><span class=\"c-price\">12.00</span>到第");
    const std::string scriptBuilt = utf8Text(
        u8"排序<a class=\"item-name\" href=\"http://item.example/item.htm?id=62\" target=\"_blank\">围巾</a>"
        u8"<span class=\"c-price\">8.50</span>到第");
    struct ListingCase {
        const char* name;
        ServedSource served;
        std::string outerHtml;
        ItemRow expected;
    };
    // What counts is whether the served page yields items, not whether there is one: the second
    // case has a served page with both framing words but no item link, and the outer HTML is read
    // instead.
    const ListingCase cases[] = {
        {"served markup matches",
         served(servedListing),
         outerListing,
         {"帽子", "12.00", "http://item.example/item.htm?id=61", "61", false}},
        {"served page has no listing (built by scripts)",
         served("排序<div id=list></div>到第"),
         scriptBuilt,
         {"围巾", "8.50", "http://item.example/item.htm?id=62", "62", false}},
        {"nothing in the cache",
         {},
         scriptBuilt,
         {"围巾", "8.50", "http://item.example/item.htm?id=62", "62", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so that row 0 is the one this case added.
        model.items.clear();
        browser.pages["http://shop1.example/search.htm?search=y"].html =
            searchPage(R"(<span class="page-info">1/1</span>)");
        ScriptedPage& listing = browser.pages["http://shop1.example/search.htm?&pageNum=1"];
        listing.served = c.served;
        listing.html = c.outerHtml;
        type(CollectMode::Store, "http://shop1.example/");
        collector.addToList(typed);
        ASSERT_EQ(model.items.count(), 1u);
        EXPECT_EQ(*model.items.row(0), c.expected);
    }
}

TEST_F(LinkCollectorTest, pageCountIsReadFromTheServedPageBeforeTheOuterHtml) {
    // The browser quotes the unquoted "page-info" form, which only a category may read.
    const std::string unquotedServed = "<span class=page-info>1/2</span>";
    const std::string quotedOuter = searchPage(R"(<span class="page-info">1/2</span>)");
    struct CountCase {
        const char* name;
        CollectMode mode;
        ServedSource served;
        std::string outerHtml;
        // 1 means no usable count was found and the run ended there; 3 means "1/2" was read and
        // both listing pages followed.
        std::size_t pagesLoaded;  // the first page included
    };
    // The outer HTML is asked when the served page has no page-info mark at all. In the first case
    // it has one in the form a shop may not read, and that ends the run even though the quoted
    // copy would give two pages.
    const CountCase cases[] = {
        {"a shop does not read the unquoted form", CollectMode::Store, served(unquotedServed), quotedOuter,
         1},
        {"a category reads it", CollectMode::Category, served(unquotedServed), quotedOuter, 3},
        {"served page without a page count", CollectMode::Store, served("<p>count by script</p>"),
         quotedOuter, 3},
        {"nothing in the cache", CollectMode::Store, {}, quotedOuter, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A shop's count is read from its search address, not the typed one, while a category
        // loads the typed address itself.
        const std::string address = c.mode == CollectMode::Store
                                        ? "http://shop1.example/search.htm?search=y"
                                        : "http://shop1.example/search.htm?x=1&catId=5&y=2";
        // Cases share addresses, so both copies are set each time; otherwise an earlier case's
        // served page would answer for this one.
        browser.pages[address].served = c.served;
        browser.pages[address].html = c.outerHtml;
        browser.navigations.clear();
        type(c.mode, c.mode == CollectMode::Store ? "http://shop1.example/" : address);
        collector.addToList(typed);
        EXPECT_EQ(browser.navigations.size(), c.pagesLoaded);
    }
}

}  // namespace
}  // namespace kopirel
