#include "browser/web_engine_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "browser/browser_profile.h"
#include "browser/qt_event_pump.h"
#include "collect/link_collector.h"
#include "collect/shop_listing.h"
#include "core/address_settings.h"
#include "core/testing/recording_display.h"
#include "support/http_test_server.h"
#include "text/gbk.h"
#include "web/browser_fetch.h"
#include "web/cookie_jar.h"
#include "web/timed_request.h"

namespace kopirel {
namespace {

using test::HttpTestServer;
using test::RecordedRequest;
using test::TestReply;

// A u8 literal has its own character type, so the bytes are copied into a plain string before the
// conversion.
std::string asGbk(std::u8string_view utf8) {
    return utf8ToGbk(std::string(utf8.begin(), utf8.end()));
}

// A page the way the marketplace sends it: GBK bytes, announced as such.
TestReply gbkPage(std::string gbkBody, std::vector<std::string> extraHeaders = {}) {
    // The extra headers replace whatever header lines the text reply came with, and the charset
    // line is added last.
    TestReply reply = TestReply::text(std::move(gbkBody));
    reply.headerLines = std::move(extraHeaders);
    reply.headerLines.push_back("Content-Type: text/html; charset=gbk");
    return reply;
}

// Listing page n in the "旺铺" layout: three items numbered n01..n03 with Chinese titles.
std::string listingPage(int n) {
    std::string html = asGbk(u8"<html><head><title>店铺</title></head><body><div>排序</div><dl>");
    for (int i = 1; i <= 3; ++i) {
        // The id carries page and position: page 2, item 3 gives 203 at a price of 3.00, so a row
        // in the result shows where it was read.
        const std::string id = std::to_string(n * 100 + i);
        html += "<dd><a class=\"item-name\" href=\"http://item.example/item.htm?id=" + id +
                "\" target=\"_blank\">" + asGbk(u8"羊毛 ") + id + "</a>\n<span class=\"c-price\">" +
                std::to_string(i) + ".00</span></dd>";
    }
    return html + asGbk(u8"</dl><div>到第 <input> 页</div></body></html>");
}

// Reads the digits after "pageNum=", which is 8 characters long. "/search.htm?&pageNum=2" gives 2;
// "/search.htm?search=y" has no such part and gives 0, which the server's handler takes as the
// request for the page count.
int pageNumberOf(const std::string& target) {
    const std::size_t at = target.find("pageNum=");
    return at == std::string::npos ? 0 : std::atoi(target.c_str() + at + 8);
}

class NoRangeDialog : public PageRangePrompt {
public:
    // Gives no range whenever it is asked; the crawl below still has to read all three pages.
    std::optional<PageRange> askPageRange(int) override { return std::nullopt; }
};

// The static members are built once, before the first test, and used by each test in turn; only
// the event pump is new for each one. A test must not rely on the address or cookies that an
// earlier one left behind.
class WebEnginePageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new HttpTestServer();
        server->handle("/search.htm", [](const RecordedRequest& request) {
            // Without a page number the answer holds only the totals, 9 items and page 1 of 3,
            // which match the three listing pages of three items served below.
            const int page = pageNumberOf(request.target());
            if (page == 0) {
                return gbkPage(
                    asGbk(u8"<html><body><div>共搜索到<span>9</span>个符合条件的商品。</div>"
                          u8"<span class=\"page-info\">1/3</span></body></html>"));
            }
            return gbkPage(listingPage(page));
        });
        server->reply("/locked", TestReply::redirect("/sec/query.htm"));
        server->reply("/sec/query.htm", gbkPage("<html><body>checking</body></html>"));
        server->reply("/login",
                      gbkPage("<html><body>welcome</body></html>", {"Set-Cookie: session=abc123; Path=/"}));
        server->handle("/engine-sets", [](const RecordedRequest&) {
            TestReply reply = TestReply::text("ok");
            reply.headerLines.push_back("Set-Cookie: engine=xyz789; Path=/");
            return reply;
        });
        // The reply under the empty path answers for addresses that have none of their own, such
        // as /needs-login-engine, whose body must not be empty.
        server->reply("", gbkPage("<html><body>plain</body></html>"));
        // KOPIREL_HOME has to be set before the suite starts, because a path cannot be built from
        // a null pointer.
        profile = new BrowserProfile(std::filesystem::path(std::getenv("KOPIREL_HOME")) / "browser-profile");
        page = new WebEnginePage(*profile);
    }

    static void TearDownTestSuite() {
        // The page was built on the profile and goes first, as Qt WebEngine wants pages gone
        // before their profile. The server goes last, so it outlives the browser that talks to it.
        delete page;
        page = nullptr;
        delete profile;
        profile = nullptr;
        delete server;
        server = nullptr;
    }

    static HttpTestServer* server;
    static BrowserProfile* profile;
    static WebEnginePage* page;
    QtEventPump events;
};

HttpTestServer* WebEnginePageTest::server = nullptr;
BrowserProfile* WebEnginePageTest::profile = nullptr;
WebEnginePage* WebEnginePageTest::page = nullptr;

TEST_F(WebEnginePageTest, crawlsAShopThroughTheRealBrowser) {
    AppModel model;
    RecordingDisplay display;
    AddressSettings addresses;
    addresses.itemPageHost = "item.example";
    addresses.securityPageAddress = "/sec/";
    NoRangeDialog noDialog;
    LinkCollector collector(model, display, addresses, *page, events, noDialog);
    model.collectMode = CollectMode::Store;
    server->clearRequests();

    collector.addToList(server->url("/index.htm"));

    // Only listing requests are kept, so the start address and anything else the browser loads do
    // not disturb the comparison.
    std::vector<std::string> targets;
    for (const RecordedRequest& request : server->requests()) {
        if (request.path() == "/search.htm") targets.push_back(request.target());
    }
    // One request without a number fetches the page count, then each page is asked for once and in
    // order. A page loaded twice would show up here as an extra entry.
    EXPECT_EQ(targets, (std::vector<std::string>{"/search.htm?search=y", "/search.htm?&pageNum=1",
                                                 "/search.htm?&pageNum=2", "/search.htm?&pageNum=3"}));
    ASSERT_EQ(model.items.count(), 9u);
    EXPECT_EQ(*model.items.row(0),
              (ItemRow{asGbk(u8"羊毛 101"), "1.00", "http://item.example/item.htm?id=101", "101", false}));
    // Row 8 is the last of 3 pages times 3 items, that is page 3, item 3: the rows keep the order
    // of the pages.
    EXPECT_EQ(model.items.row(8)->itemId, "303");
    EXPECT_TRUE(gbkContains(model.log.text(), asGbk(u8"宝贝下载完成 【共提取了：  9  个宝贝】")));
    EXPECT_EQ(display.itemCount(), std::optional<std::size_t>(9));
}

TEST_F(WebEnginePageTest, redirectToTheLockPageIsLoggedEveryCycle) {
    // The fixed time text "T" makes the whole log predictable, so it can be compared exactly.
    OperationLog log([] { return std::string("T"); });
    const std::string html = fetchViaBrowser(*page, events, log, "/sec/", server->url("/locked")).text();
    EXPECT_TRUE(gbkContains(page->shownAddress(), "/sec/query.htm"));
    EXPECT_TRUE(gbkContains(html, "checking"));
    // The lock page completes at once: the minimum of three cycles, a line in each.
    const std::string line = "T  线程：1  淘宝锁定，请换账号登陆或换IP或稍后再试！\r\n";
    EXPECT_EQ(log.text(), line + line + line);
}

TEST_F(WebEnginePageTest, loginInTheLoginWindowAppliesToHiddenBrowserAndEngine) {
    {
        WebEnginePage loginPage(*profile);
        openLoginPage(loginPage, events, server->url("/login"));
        for (int i = 0; i < 100 && !(loginPage.documentComplete() && !loginPage.busy()); ++i)
            events.pauseWithEvents(100);
        ASSERT_TRUE(loginPage.documentComplete());
        EXPECT_TRUE(gbkContains(loginPage.shownAddress(), "/login"));
    }  // the user closes the window
    server->clearRequests();

    OperationLog log;
    fetchViaBrowser(*page, events, log, "/sec/", server->url("/needs-login-browser"));
    EXPECT_FALSE(fetchWithTimeout(server->url("/needs-login-engine")).empty());
    for (const char* path : {"/needs-login-browser", "/needs-login-engine"}) {
        SCOPED_TRACE(path);
        const std::string cookieHeader = server->lastHeaderFor(path, "Cookie");
        EXPECT_TRUE(gbkContains(cookieHeader, "session=abc123")) << cookieHeader;
    }
}

TEST_F(WebEnginePageTest, cookieFromAnEngineResponseIsSentByTheBrowser) {
    EXPECT_EQ(fetchWithTimeout(server->url("/engine-sets")), "ok");
    server->clearRequests();
    OperationLog log;
    fetchViaBrowser(*page, events, log, "/sec/", server->url("/after-engine"));
    const std::string cookieHeader = server->lastHeaderFor("/after-engine", "Cookie");
    EXPECT_TRUE(gbkContains(cookieHeader, "engine=xyz789")) << cookieHeader;
}

// Markup the browser's serialisation would change: an unquoted class, two blanks between
// attributes, an entity.
std::string servedMarkup() {
    return asGbk(
        u8"<html><head><title>原样</title></head><body><div>排序</div>"
        u8"<a class=item-name  href=\"/item.htm?id=7\" target=_blank>帽子</a><s>&yen;</s>"
        u8"<div>到第</div></body></html>");
}

std::string asUtf8(const std::string& gbk) {
    return gbkToUtf8(gbk);
}

TEST_F(WebEnginePageTest, servedPageComesBackFromTheCacheWithoutASecondRequest) {
    struct ServedCase {
        const char* path;
        std::string body;
        std::vector<std::string> headers;
        bool cached;  // false: the fetch finds nothing and only the outer HTML is handed over
    };
    // "no-cache" and "max-age=0" still let the browser store the page and only ask for
    // revalidation before reuse, so the stored copy must be found. "no-store" forbids keeping it,
    // which leaves only the outer HTML.
    const ServedCase cases[] = {
        {"/served/plain", servedMarkup(), {"Content-Type: text/html; charset=gbk"}, true},
        {"/served/no-cache",
         servedMarkup(),
         {"Content-Type: text/html; charset=gbk", "Cache-Control: no-cache"},
         true},
        {"/served/max-age-0",
         servedMarkup(),
         {"Content-Type: text/html; charset=gbk", "Cache-Control: max-age=0"},
         true},
        {"/served/utf-8", asUtf8(servedMarkup()), {"Content-Type: text/html; charset=utf-8"}, true},
        {"/served/no-store",
         servedMarkup(),
         {"Content-Type: text/html; charset=gbk", "Cache-Control: no-store"},
         false},
    };
    for (const ServedCase& c : cases) {
        SCOPED_TRACE(c.path);
        TestReply reply = TestReply::text(c.body);
        reply.headerLines = c.headers;
        // Each case has its own path, so a copy cached for one case cannot answer for another.
        server->reply(c.path, reply);
        server->clearRequests();
        OperationLog log;
        const BrowserDocument document = fetchViaBrowser(*page, events, log, "/sec/", server->url(c.path));

        // The served text is expected in GBK whatever the server used: the UTF-8 case, too, must
        // equal the GBK bytes of the same markup.
        EXPECT_EQ(document.served, c.cached ? servedMarkup() : std::string());
        // The browser's own serialisation quotes the class and folds the blanks.
        EXPECT_TRUE(gbkContains(document.outerHtml, "class=\"item-name\" href="))
            << gbkToUtf8(document.outerHtml);
        int requests = 0;
        for (const RecordedRequest& request : server->requests())
            requests += request.path() == c.path ? 1 : 0;
        // Reading the served page must not reach the server again, not even for the "no-store"
        // case, where the cache has nothing to give.
        EXPECT_EQ(requests, 1);
    }
}

TEST_F(WebEnginePageTest, listingBuiltByScriptsIsReadFromTheOuterHtml) {
    // The served page holds no item link; its script writes them into the document.
    server->reply(
        "/scripted",
        gbkPage(asGbk(u8"<html><body><div>排序</div><div id=\"list\"></div><div>到第</div><script>"
                      u8"document.getElementById('list').innerHTML = "
                      u8"'<a class=\"item-name\" href=\"/item.htm?id=42\" target=\"_blank\">脚本</a>"
                      u8"<span class=\"c-price\">9.90</span>';</script></body></html>")));
    OperationLog log;
    const BrowserDocument document = fetchViaBrowser(*page, events, log, "/sec/", server->url("/scripted"));
    ASSERT_FALSE(document.served.empty());
    // The served bytes hold the item markup only as a string inside the script, and no layout may
    // match them. That makes the next call prove that the reader turns to the outer HTML although
    // served bytes are present.
    EXPECT_EQ(readListing(narrowListing(document.served)).layout, nullptr);
    const ListingResult listing = readBrowserListing(document);
    ASSERT_EQ(listing.items.size(), 1u);
    EXPECT_EQ(listing.items[0].itemId, "42");
    EXPECT_EQ(listing.items[0].title, asGbk(u8"脚本"));
    EXPECT_EQ(listing.items[0].price, "9.90");
}

TEST_F(WebEnginePageTest, failedLoadGivesNoPage) {
    // A port nobody listens on: the browser shows its error page, which is no shop page.
    auto closed = std::make_unique<HttpTestServer>();
    // A running server supplies a real port number; destroying it before the load leaves that port
    // without a listener.
    const std::string address = closed->url("/gone");
    closed.reset();
    OperationLog log;
    const BrowserDocument document = fetchViaBrowser(*page, events, log, "/sec/", address);
    // The shared page may still have shown an earlier test's document, so both parts being empty
    // also shows that no old content is handed over after a failed load.
    EXPECT_EQ(document.served, "");
    EXPECT_EQ(document.outerHtml, "");
}

}  // namespace
}  // namespace kopirel
