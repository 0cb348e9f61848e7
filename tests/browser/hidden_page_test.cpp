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
#include "core/operation_log.h"
#include "support/http_test_server.h"
#include "support/process_tree.h"
#include "support/qt_wait.h"
#include "text/gbk.h"
#include "web/browser_fetch.h"
#include "web/cookie_jar.h"

namespace kopirel {
namespace {

using test::HttpTestServer;
using test::RecordedRequest;
using test::TestReply;

// How many processes run below this one: the browser's zygotes, and a renderer for each page.
int processesBelowUs() {
    return static_cast<int>(test::processTree(::getpid()).size()) - 1;
}

TestReply page(const std::string& body, std::vector<std::string> headers = {}) {
    TestReply reply = TestReply::text("<html><body>" + body + "</body></html>");
    reply.headerLines = std::move(headers);
    reply.headerLines.push_back("Content-Type: text/html; charset=utf-8");
    return reply;
}

class HiddenPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.reply("/login", page("welcome", {"Set-Cookie: session=abc123; Path=/"}));
        server.reply("", page("listing"));
    }

    // The Cookie header of the last request for `path`.
    std::string cookieSentFor(const std::string& path) {
        std::string cookie;
        for (const RecordedRequest& request : server.requests()) {
            if (request.path() == path) cookie = request.header("Cookie");
        }
        return cookie;
    }

    BrowserDocument load(HiddenPage& hidden, const std::string& path) {
        OperationLog log;
        return fetchViaBrowser(hidden, events, log, "/sec/", server.url(path));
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
