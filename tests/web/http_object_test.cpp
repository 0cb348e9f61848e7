/*
 * Checks the second way of fetching, `fetchViaHttpObject`, by comparing the exact lines the test
 * server received with the bytes and cookies handed back. It keeps its own header order and stays
 * apart from the shared cookie store: cookies go in through one argument and new ones come back
 * through a pointer. Failure has no separate signal here, only an empty result.
 */
#include "web/http_object.h"

#include <gtest/gtest.h>

#include <chrono>

#include "web_test_support.h"

namespace kopirel::test {
namespace {

using namespace std::chrono_literals;

class HttpObjectTest : public WebTest {};

TEST_F(HttpObjectTest, sendsItsOwnHeaderOrderEvenOnAGet) {
    // The length is given because the third byte is zero and would otherwise end the string after
    // two bytes.
    server.reply("/pic.jpg", TestReply::text(std::string("\xFF\xD8\x00\x10", 4)));
    // The raw blank is deliberate: it travels as "%20" in the request line, while the Referer
    // repeats the address as it was passed.
    const std::string url = server.url("/pic.jpg?x=a b");
    EXPECT_EQ(fetchViaHttpObject(url), std::string("\xFF\xD8\x00\x10", 4));
    const RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.requestLine, "GET /pic.jpg?x=a%20b HTTP/1.1");
    EXPECT_EQ(request.headerLines,
              (std::vector<std::string>{hostLine(), "Referer: " + url, kAcceptLine, "Accept-Language: zh-cn",
                                        "Content-Type: application/x-www-form-urlencoded"}));
}

TEST_F(HttpObjectTest, postsWithReferrerAndCookiesAndAppendsNewCookies) {
    server.handle("/post", [](const RecordedRequest&) {
        TestReply reply = TestReply::text("posted");
        reply.headerLines = {"Set-Cookie: a=1; path=/", "Set-Cookie: b=2; path=/"};
        return reply;
    });
    std::string cookies = "x=0";
    // "s=9" is what gets sent as the Cookie line. The string behind the pointer is output only:
    // its "x=0" is not sent, and the two cookies from the response are appended to it, giving
    // "x=0; a=1; b=2".
    EXPECT_EQ(
        fetchViaHttpObject(server.url("/post"), "POST", "k=v", "s=9", &cookies, "", 0, "", "", "http://ref/"),
        "posted");
    EXPECT_EQ(cookies, "x=0; a=1; b=2");
    const RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.requestLine, "POST /post HTTP/1.1");
    EXPECT_EQ(request.headerLines,
              (std::vector<std::string>{
                  hostLine(), "Referer: http://ref/", kAcceptLine, "Accept-Language: zh-cn",
                  "Content-Type: application/x-www-form-urlencoded", "Cookie: s=9", "Content-Length: 3"}));
    EXPECT_EQ(request.body, "k=v");
}

TEST_F(HttpObjectTest, leavesTheSharedStoreOut) {
    addSharedCookie({.domain = "127.0.0.1", .name = "shared", .value = "1"});
    server.handle("/p", [](const RecordedRequest&) {
        TestReply reply = TestReply::text("ok");
        reply.headerLines = {"Set-Cookie: mine=1; path=/"};
        return reply;
    });
    EXPECT_EQ(fetchViaHttpObject(server.url("/p")), "ok");
    EXPECT_FALSE(onlyRequest().hasHeader("Cookie"));
    // Still one cookie: the response's "mine=1" was not stored, just as "shared" was not sent.
    EXPECT_EQ(sharedCookies().size(), 1u);
}

TEST_F(HttpObjectTest, phaseLimitIsFifteenSecondsOrTheCallersSeconds) {
    EXPECT_EQ(httpObjectPhaseLimitMs(0), 15000);
    EXPECT_EQ(httpObjectPhaseLimitMs(3), 3000);
}

TEST_F(HttpObjectTest, failedOrSilentTransfersGiveEmptyBytes) {
    server.reply("/silent", TestReply::never());
    server.reply("/cut", TestReply::truncated(std::string(50000, 'x')));
    server.reply("/missing", TestReply::text("404 page", 404));
    const std::string cases[] = {server.url("/silent"), server.url("/cut"), "http://nothere.invalid/x", ""};
    for (const std::string& url : cases) {
        SCOPED_TRACE(url);
        std::string cookies = "kept";
        // The 1 is the caller's limit in seconds, so the silent address does not hold the test for
        // the default 15. A failed transfer must leave the caller's cookie string as it was.
        EXPECT_EQ(fetchViaHttpObject(url, "", "", "", &cookies, "", 1), "");
        EXPECT_EQ(cookies, "kept");
    }
    EXPECT_TRUE(server.waitForClientCloses(1, 30s));
    // An error page is a body like any other.
    EXPECT_EQ(fetchViaHttpObject(server.url("/missing")), "404 page");
}

}  // namespace
}  // namespace kopirel::test
