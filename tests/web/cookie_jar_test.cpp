/*
 * Drives the cookie store shared by requests from two sides: what reading it back gives after
 * adds, a replacement, an expiry and a clear, and which of its cookies a real request to the local
 * test server carries. The store lives outside the test objects, so the exact counts checked here
 * hold only when a test starts with it empty.
 */
#include "web/cookie_jar.h"

#include <gtest/gtest.h>

#include "web/timed_request.h"
#include "web_test_support.h"

namespace kopirel::test {
namespace {

class CookieJarTest : public WebTest {};

TEST_F(CookieJarTest, keepsWhatIsAddedAndReplacesBySameNameDomainAndPath) {
    const StoredCookie hostOnly{.domain = "item.shop.test", .path = "/", .name = "sid", .value = "1"};
    const StoredCookie wide{.domain = "shop.test",
                            .includeSubdomains = true,
                            .path = "/x",
                            .secure = true,
                            .httpOnly = true,
                            .expires = 4102444800,
                            .name = "t",
                            .value = "a b"};
    ASSERT_TRUE(addSharedCookie(hostOnly));
    ASSERT_TRUE(addSharedCookie(wide));
    StoredCookie replaced = hostOnly;
    replaced.value = "2";
    ASSERT_TRUE(addSharedCookie(replaced));

    std::vector<StoredCookie> cookies = sharedCookies();
    ASSERT_EQ(cookies.size(), 2u);
    // Either order is accepted; what matters is that the replaced value took the old entry's
    // place, leaving two cookies after three adds.
    EXPECT_TRUE(cookies[0] == wide || cookies[1] == wide);
    EXPECT_TRUE(cookies[0] == replaced || cookies[1] == replaced);

    // A past expiry takes the cookie out.
    StoredCookie expired = wide;
    // One second after the Unix epoch is long past. Name, domain and path stay those of `wide`, so
    // this add removes that entry and still reports success.
    expired.expires = 1;
    ASSERT_TRUE(addSharedCookie(expired));
    cookies = sharedCookies();
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0], replaced);

    clearSharedCookies();
    EXPECT_TRUE(sharedCookies().empty());
}

TEST_F(CookieJarTest, refusesCookiesThatWouldBreakTheStoredLine) {
    EXPECT_FALSE(addSharedCookie({.domain = "", .name = "a", .value = "1"}));
    EXPECT_FALSE(addSharedCookie({.domain = "h.test", .name = "", .value = "1"}));
    // A tab or line end in a value is refused outright, not stripped or escaped.
    EXPECT_FALSE(addSharedCookie({.domain = "h.test", .name = "a", .value = "1\tTRUE"}));
    EXPECT_FALSE(addSharedCookie({.domain = "h.test", .name = "a", .value = "1\nb"}));
    EXPECT_TRUE(sharedCookies().empty());
}

TEST_F(CookieJarTest, addedCookiesGoToTheirHostOnly) {
    server.reply("/p", TestReply::text("ok"));
    ASSERT_TRUE(addSharedCookie({.domain = "127.0.0.1", .name = "mine", .value = "1"}));
    // Both cookies are in the store during the fetch, so the exact header "mine=1" shows that the
    // choice is made by domain.
    ASSERT_TRUE(addSharedCookie({.domain = "other.test", .name = "theirs", .value = "2"}));
    ASSERT_EQ(fetchWithTimeout(server.url("/p")), "ok");
    EXPECT_EQ(onlyRequest().header("Cookie"), "mine=1");
    EXPECT_TRUE(waitForRequestThreads(std::chrono::seconds(30)));
}

}  // namespace
}  // namespace kopirel::test
