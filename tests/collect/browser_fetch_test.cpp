/*
 * Checks loading one page through the browser: how long the fetch waits, what it logs while the
 * security page shows, and in which encoding the page comes back. A FetchRig joins a scripted
 * browser and an event pump on one fake clock, so waits of many seconds can be compared to the
 * millisecond. The tables build a new rig per case, because clock, pauses, navigations and log add
 * up over a rig's life.
 */
#include "web/browser_fetch.h"

#include <gtest/gtest.h>

#include "browser_fakes.h"
#include "core/model.h"
#include "core/testing/recording_display.h"
#include "fixture_pages.h"
#include "text/gbk.h"

namespace kopirel {
namespace {

using testing::FakeClock;
using testing::FakeEventPump;
using testing::ScriptedBrowserPage;
using testing::ScriptedPage;
using testing::utf8Text;

// One hidden browser on a fake clock, with a log whose date-time text is "T".
struct FetchRig {
    // As the fallback, the page answers whatever address is fetched, so a case need not register
    // one.
    explicit FetchRig(const ScriptedPage& page) { browser.fallback = page; }
    BrowserDocument fetch() {
        return fetchViaBrowser(browser, events, log, "sec.example", "http://shop.example/a");
    }

    // Declared first: members are built in declaration order, and both fakes below are constructed
    // from the clock.
    FakeClock clock;
    FakeEventPump events{clock};
    ScriptedBrowserPage browser{clock};
    OperationLog log{[] { return std::string("T"); }};
};

struct WaitCase {
    const char* name;
    ScriptedPage page;
    // Must be a whole multiple of kBrowserPauseMs, since the expected number of pauses is derived
    // from it by integer division.
    long long expectedWaitMs;
};

TEST(FetchViaBrowser, waitsThreeToSixteenCyclesOfFivePauses) {
    // The wait ends on whole seconds between three and sixteen: ready at 0 ms gives 3000, 4200 ms
    // is rounded up to 5000, and 60000 ms is cut off at 16000.
    const WaitCase cases[] = {
        {"complete at once is still held three seconds", {"<html></html>", "", 0, false, {}}, 3000},
        {"complete during the fifth second", {"<html></html>", "", 4200, false, {}}, 5000},
        {"never complete is taken after sixteen seconds", {"<html>partial", "", 0, true, {}}, 16000},
        {"complete after the limit is not waited for", {"<html></html>", "", 60000, false, {}}, 16000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FetchRig rig(c.page);
        const std::string html = rig.fetch().outerHtml;
        EXPECT_EQ(rig.clock.nowMs, c.expectedWaitMs);
        // Checking the number and the length of the pauses as well rules out one long sleep that
        // reaches the same total without letting events run in between.
        EXPECT_EQ(rig.events.pauses.size(), static_cast<std::size_t>(c.expectedWaitMs / kBrowserPauseMs));
        for (int pause : rig.events.pauses) EXPECT_EQ(pause, kBrowserPauseMs);
        EXPECT_EQ(html, c.page.html);
        EXPECT_EQ(rig.log.text(), "");
        EXPECT_EQ(rig.browser.navigations, std::vector<std::string>{"http://shop.example/a"});
    }
}

TEST(FetchViaBrowser, logsOneLockLinePerCycleOnTheSecurityPage) {
    const std::string lockLine = "T  线程：1  淘宝锁定，请换账号登陆或换IP或稍后再试！\r\n";
    struct LockCase {
        const char* name;
        ScriptedPage page;
        int expectedLines;
    };
    const LockCase cases[] = {
        // The lock page itself completes: three cycles, three lines.
        {"lock page completes", {"<html>lock</html>", "http://sec.example/query.htm?x", 0, false, {}}, 3},
        // A lock that lasts the whole wait: a line in each of the fifteen checked cycles; after the
        // sixteenth the page is taken without another check.
        {"lock lasts", {"<html>lock", "http://sec.example/query.htm?x", 0, true, {}}, 15},
        // The test is case-sensitive.
        {"other case is no lock", {"<html>lock", "http://SEC.example/query.htm", 0, true, {}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FetchRig rig(c.page);
        rig.fetch();
        // The whole log text is compared, so an extra, missing or foreign line fails the case too.
        std::string expected;
        for (int i = 0; i < c.expectedLines; ++i) expected += lockLine;
        EXPECT_EQ(rig.log.text(), expected);
    }
}

TEST(FetchViaBrowser, handsOverTheServedPageAndTheOuterHtmlAsGbk) {
    // The yen sign is an entity here, plain ASCII that survives conversion, while the outer HTML
    // below holds the character itself. That difference shows which of the two copies a result
    // came from.
    const std::string gbkPage = "<html><title>红色帽子</title><s>&yen;</s></html>";
    const std::string utf8Page = utf8Text(u8"<html><title>红色帽子</title><s>&yen;</s></html>");
    struct ServedCase {
        const char* name;
        ServedSource served;
        std::string expectedServed;
    };
    // Conversion leaves the meta element as written, so a converted page may still declare UTF-8
    // although its bytes are GBK by then.
    const ServedCase cases[] = {
        {"GBK page taken as it is", {gbkPage, "text/html; charset=GBK"}, gbkPage},
        {"no declaration at all is GBK", {gbkPage, ""}, gbkPage},
        {"UTF-8 in the Content-Type header", {utf8Page, "text/html;charset=utf-8"}, gbkPage},
        {"UTF-8 in a meta element",
         {"<meta charset=\"UTF-8\">" + utf8Page, "text/html"},
         "<meta charset=\"UTF-8\">" + gbkPage},
        {"the header wins over the meta element",
         {"<meta charset=utf-8>" + gbkPage, "text/html; charset=gbk"},
         "<meta charset=utf-8>" + gbkPage},
        {"nothing in the cache", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPage page;
        page.html = utf8Text(u8"<html><title>红色帽子</title><s>¥</s></html>");
        page.served = c.served;
        FetchRig rig(page);
        const BrowserDocument document = rig.fetch();
        EXPECT_EQ(document.served, c.expectedServed);
        // The outer HTML comes along as GBK; a character GBK lacks becomes "?".
        EXPECT_EQ(document.outerHtml, "<html><title>红色帽子</title><s>?</s></html>");
        // The served copy is preferred; the outer HTML stands in when nothing was served.
        EXPECT_EQ(document.text(), c.expectedServed.empty() ? document.outerHtml : c.expectedServed);
    }
}

TEST(FetchViaBrowser, emptySecurityAddressNeverCountsAsLock) {
    FetchRig rig({});
    // An empty text is contained in any address, so a bare containment test would log a lock line
    // in each checked cycle.
    fetchViaBrowser(rig.browser, rig.events, rig.log, "", "http://shop.example/");
    EXPECT_EQ(rig.log.text(), "");
}

}  // namespace
}  // namespace kopirel
