#include "browser/hidden_page.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "browser/browser_profile.h"
#include "browser/qt_event_pump.h"
#include "browser_test_pages.h"
#include "support/http_test_server.h"
#include "support/process_tree.h"
#include "support/qt_wait.h"
#include "text/gbk.h"
#include "web/cookie_jar.h"

namespace kopirel {
namespace {

using test::HttpTestServer;
using test::TestReply;

// How many processes run below this one: the browser's zygotes, and a renderer for each page.
int processesBelowUs() {
    return static_cast<int>(test::processTree(::getpid()).size()) - 1;
}

class HiddenPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.reply("/login", test::htmlPage("welcome", {"Set-Cookie: session=abc123; Path=/"}));
        server.reply("", test::htmlPage("listing"));
    }

    std::string cookieSentFor(const std::string& path) const { return server.lastHeaderFor(path, "Cookie"); }

    BrowserDocument load(BrowserPage& page, const std::string& path) {
        return test::loadThrough(page, events, server, path);
    }

    HttpTestServer server;
    BrowserProfile profile{std::filesystem::path(std::getenv("KOPIREL_HOME")) / "hidden-page-profile"};
    QtEventPump events;
};

TEST_F(HiddenPageTest, idlePageIsReleasedAndTheNextLoadIsLoggedInAsBefore) {
    // No idle delay at all: only the rule that a page whose document is still to be read stays
    // keeps the page through the browser wait's pauses, so each load below gives its document.
    HiddenPage hidden(profile, std::chrono::milliseconds(0));
    EXPECT_FALSE(hidden.holdsPage());
    EXPECT_TRUE(gbkContains(load(hidden, "/login").text(), "welcome"));
    ASSERT_TRUE(hidden.holdsPage());
    const int withPage = processesBelowUs();

    // Idle: the page goes, and its renderer process with it; the browser's own processes stay.
    ASSERT_TRUE(test::waitUntil([&] { return !hidden.holdsPage(); }));
    EXPECT_EQ(hidden.shownAddress(), "");
    EXPECT_TRUE(test::waitUntil([&] { return processesBelowUs() == withPage - 1; }))
        << processesBelowUs() << " processes, " << withPage << " with the page";

    // The next crawl makes a new page on the same profile, still logged in: the profile itself
    // kept the login (the engine's shared store, which would hand it back, is emptied first).
    clearSharedCookies();
    server.clearRequests();
    EXPECT_TRUE(gbkContains(load(hidden, "/shop/1").text(), "listing"));
    EXPECT_TRUE(hidden.holdsPage());
    EXPECT_TRUE(gbkContains(cookieSentFor("/shop/1"), "session=abc123")) << cookieSentFor("/shop/1");
}

}  // namespace
}  // namespace kopirel
