#include "upload/shop_authorization.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/http_test_server.h"
#include "support/other_loopback_host.h"
#include "text/gbk.h"
#include "text/native_path.h"
#include "upload/form_encoding.h"

namespace kopirel {
namespace {

using test::HttpTestServer;
using test::RecordedRequest;
using test::TestReply;

constexpr const char* kAccess = "ACCESS-6101a2b3c4d5e6f7";
constexpr const char* kRefresh = "REFRESH-6102f7e6d5c4b3a2";

class ShopAuthorizationTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::filesystem::temp_directory_path() / ("kopirel-auth-" + std::to_string(::getpid()));
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        addresses.oauthAuthorizeAddress = server.url("/authorize");
        addresses.oauthTokenAddress = server.url("/token");
        server.handle("/token", [](const RecordedRequest& request) {
            const std::string grant = queryValue("?" + request.body, "grant_type");
            if (grant == "refresh_token" && queryValue("?" + request.body, "refresh_token") != kRefresh) {
                return TestReply::text(
                    R"({"error":"invalid_grant","error_description":"refresh token invalid"})", 400);
            }
            if (grant == "authorization_code" && queryValue("?" + request.body, "code") != "CODE1") {
                return TestReply::text(R"({"error":"invalid_grant","error_description":"code used"})", 400);
            }
            return TestReply::text(
                std::string(R"({"access_token":")") + kAccess + R"(","token_type":"Bearer",)" +
                R"("expires_in":86400,"refresh_token":")" + kRefresh +
                R"(","re_expires_in":2592000,"taobao_user_nick":"%E5%BA%97%E4%B8%BB","taobao_user_id":"1"})");
        });
    }
    void TearDown() override { std::filesystem::remove_all(home); }

    ShopAuthorization make() {
        return ShopAuthorization(home, addresses, {"12345678", "secret-of-the-app"}, [this] { return now; });
    }

    HttpTestServer server;
    std::filesystem::path home;
    AddressSettings addresses;
    std::int64_t now = 1'700'000'000;
};

TEST_F(ShopAuthorizationTest, theCodeFlowKeepsTheTokenInAPrivateFile) {
    ShopAuthorization auth = make();
    const std::string address = auth.authorizeAddress("http://127.0.0.1:9/cb");
    ASSERT_TRUE(address.starts_with(server.url("/authorize?response_type=code&client_id=12345678&")));
    EXPECT_EQ(queryValue(address, "redirect_uri"), "http://127.0.0.1:9/cb");
    EXPECT_EQ(queryValue(address, "view"), "web");
    const std::string state = queryValue(address, "state");
    EXPECT_EQ(state.size(), 32u);
    EXPECT_NE(make().authorizeAddress("x"), address);  // a new state every time

    const AuthorizationResult result = auth.acceptRedirect("http://127.0.0.1:9/cb?code=CODE1&state=" + state);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message.find(kAccess), std::string::npos);
    EXPECT_EQ(auth.nick(), "店主");

    const RecordedRequest exchange = server.requests().back();
    EXPECT_EQ(exchange.method(), "POST");
    EXPECT_EQ(queryValue("?" + exchange.body, "client_secret"), "secret-of-the-app");
    EXPECT_EQ(queryValue("?" + exchange.body, "redirect_uri"), "http://127.0.0.1:9/cb");

    struct stat info {};
    ASSERT_EQ(::stat(shopTokenPath(home).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::optional<ShopToken> token = auth.token();
    ASSERT_TRUE(token);
    EXPECT_EQ(token->accessToken, kAccess);
    EXPECT_EQ(token->expiresAt, now + 86400);
    EXPECT_EQ(auth.validAccessToken(), kAccess);

    // Expired: one refresh gives the access token again; forgetting removes the file.
    now += 86400;
    EXPECT_EQ(auth.validAccessToken(), kAccess);
    EXPECT_EQ(queryValue("?" + server.requests().back().body, "grant_type"), "refresh_token");
    EXPECT_EQ(auth.nick(), "店主");
    EXPECT_TRUE(auth.forget());
    EXPECT_FALSE(auth.authorized());
    EXPECT_FALSE(std::filesystem::exists(shopTokenPath(home)));
}

TEST_F(ShopAuthorizationTest, redirectsThatDoNotBelongToThisAuthorisationAreRefused) {
    ShopAuthorization auth = make();
    struct Case {
        const char* name;
        std::string redirect;  // "STATE" stands for the pending state
    };
    const Case cases[] = {
        {"another state", "http://cb/?code=CODE1&state=0123"},
        {"no code", "http://cb/?state=STATE"},
        {"the seller refused", "http://cb/?error=access_denied&error_description=denied&state=STATE"},
        {"a used code", "http://cb/?code=OLD&state=STATE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string state = queryValue(auth.authorizeAddress("http://cb/"), "state");
        const AuthorizationResult result = auth.acceptRedirect(replaceAll(c.redirect, "STATE", state));
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.message, "");
        EXPECT_FALSE(auth.authorized());
    }
    // A state is used once: the same redirect again is refused without asking the server.
    const std::string state = queryValue(auth.authorizeAddress("http://cb/"), "state");
    ASSERT_TRUE(auth.acceptRedirect("http://cb/?code=CODE1&state=" + state).ok);
    const std::size_t before = server.requestCount();
    EXPECT_FALSE(auth.acceptRedirect("http://cb/?code=CODE1&state=" + state).ok);
    EXPECT_EQ(server.requestCount(), before);
}

TEST_F(ShopAuthorizationTest, theRedirectMayComeBackToAnotherProcessOfTheHome) {
    // The console prints the address in one invocation and takes the redirect in the next.
    const std::string state = queryValue(make().authorizeAddress("http://127.0.0.1:9/cb"), "state");
    ShopAuthorization later = make();
    EXPECT_TRUE(later.acceptRedirect("http://127.0.0.1:9/cb?code=CODE1&state=" + state).ok);
    EXPECT_EQ(queryValue("?" + server.requests().back().body, "redirect_uri"), "http://127.0.0.1:9/cb");
    EXPECT_FALSE(make().acceptRedirect("http://127.0.0.1:9/cb?code=CODE1&state=" + state).ok);  // used up

    // The upload's app changed in the settings between the address and the redirect: the code
    // belongs to the other app and is not exchanged with this one's secret.
    const std::string other = queryValue(ShopAuthorization(home, addresses, {"87654321", "another-secret"})
                                             .authorizeAddress("http://127.0.0.1:9/cb"),
                                         "state");
    const std::size_t before = server.requestCount();
    const AuthorizationResult changed =
        make().acceptRedirect("http://127.0.0.1:9/cb?code=CODE1&state=" + other);
    EXPECT_FALSE(changed.ok);
    EXPECT_NE(changed.message.find("上传应用已更改"), std::string::npos) << changed.message;
    EXPECT_EQ(server.requestCount(), before);
}

TEST_F(ShopAuthorizationTest, onlyTheRedirectAddressEndsTheLoginWindow) {
    ShopAuthorization auth = make();
    EXPECT_FALSE(auth.isRedirect("http://127.0.0.1:9/cb?code=1"));  // no authorisation under way
    auth.authorizeAddress("http://127.0.0.1:9/cb");
    const struct {
        const char* address;
        bool redirect;
    } cases[] = {
        {"http://127.0.0.1:9/cb?code=1&state=2", true},
        {"http://127.0.0.1:9/cb", true},
        {"http://127.0.0.1:9/cbx?code=1", false},
        {"http://127.0.0.1:9/", false},
        {"http://login.test/?redirect=http://127.0.0.1:9/cb", false},
    };
    for (const auto& c : cases) EXPECT_EQ(auth.isRedirect(c.address), c.redirect) << c.address;
}

TEST_F(ShopAuthorizationTest, aTokenOfAnotherAppKeyIsNotThisOnesAuthorisation) {
    ASSERT_TRUE(saveShopToken(home, {"87654321", "A", "R", now + 100, 0, "x"}));
    EXPECT_FALSE(make().authorized());
    EXPECT_TRUE(make().validAccessToken().empty());
}

// The token requests carry the app's secret: a token address that redirects elsewhere gets
// nothing followed, for the code exchange and for a refresh.
TEST_F(ShopAuthorizationTest, theTokenRequestFollowsNoRedirect) {
    test::OtherLoopbackHost other;
    ASSERT_TRUE(other.listening());
    ASSERT_TRUE(saveShopToken(home, {"12345678", "A", kRefresh, now - 10, 0, "x"}));
    server.reply("/token", TestReply::redirect(other.url("/token"), 307));
    ShopAuthorization auth = make();

    const std::string state = queryValue(auth.authorizeAddress("http://cb/"), "state");
    const AuthorizationResult exchanged = auth.acceptRedirect("http://cb/?code=CODE1&state=" + state);
    const AuthorizationResult refreshed = auth.refresh();
    for (const AuthorizationResult& result : {exchanged, refreshed}) {
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.message.find("其他地址"), std::string::npos) << result.message;
        EXPECT_EQ(result.message.find("secret-of-the-app"), std::string::npos);
    }
    EXPECT_EQ(other.arrivals(), 0);
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(auth.token()->accessToken, "A");  // the kept token is left as it was
}

TEST_F(ShopAuthorizationTest, aTokenFileOthersMayReadIsTightenedWithANotice) {
    ASSERT_TRUE(saveShopToken(home, {"12345678", "A", "R", now + 100, 0, "x"}));
    ASSERT_EQ(::chmod(shopTokenPath(home).c_str(), 0664), 0);

    std::string notice;
    OptionsFileState file = OptionsFileState::Missing;
    const std::optional<ShopToken> kept = loadShopToken(home, &notice, &file);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->accessToken, "A");
    EXPECT_EQ(file, OptionsFileState::Read);
    EXPECT_EQ(notice, "店铺授权文件的权限过宽，已改为只有本人可读写：" + gbkPathText(shopTokenPath(home)));
    struct stat info {};
    ASSERT_EQ(::stat(shopTokenPath(home).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    loadShopToken(home, &notice);
    EXPECT_EQ(notice, "");  // once tightened, nothing more to say

    // Through the authorisation the notice is there once for the log.
    ASSERT_EQ(::chmod(shopTokenPath(home).c_str(), 0644), 0);
    ShopAuthorization auth = make();
    EXPECT_TRUE(auth.authorized());
    EXPECT_NE(auth.takeTokenFileNotice().find("权限过宽"), std::string::npos);
    EXPECT_EQ(auth.takeTokenFileNotice(), "");
}

// A token file that is there but cannot be read is not "never authorised": the reason names it.
TEST_F(ShopAuthorizationTest, anUnreadableTokenFileIsNamed) {
    std::filesystem::create_directories(shopTokenPath(home));  // a folder where the file should be
    std::string notice;
    OptionsFileState file = OptionsFileState::Missing;
    EXPECT_FALSE(loadShopToken(home, &notice, &file));
    EXPECT_EQ(file, OptionsFileState::Unreadable);
    EXPECT_EQ(notice, "店铺授权文件无法读取：" + gbkPathText(shopTokenPath(home)));

    ShopAuthorization auth = make();
    EXPECT_FALSE(auth.authorized());
    const std::string reason = auth.notAuthorizedReason();
    EXPECT_TRUE(reason.starts_with(notice)) << reason;

    std::filesystem::remove_all(shopTokenPath(home));
    EXPECT_EQ(make().notAuthorizedReason(), "店铺尚未授权或授权已过期，请先授权店铺");
    EXPECT_FALSE(loadShopToken(home, &notice, &file));
    EXPECT_EQ(file, OptionsFileState::Missing);
    EXPECT_EQ(notice, "");
}

}  // namespace
}  // namespace kopirel
