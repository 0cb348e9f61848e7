// The shop's token requests leave the window live: the code exchange after "授权店铺" and the
// refresh of a token about to end before "上传到店铺" wait for the token address off the window
// thread. While the token address holds its answer the window's events go on, the authorise and
// upload buttons are off and the status bar says what is under way; the outcome is shown when the
// answer comes.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "gui/desktop_rig.h"
#include "support/http_test_server.h"
#include "upload/shop_token.h"

namespace kopirel {
namespace {

using test::DesktopRig;
using test::HttpTestServer;
using test::RecordedRequest;
using test::TestReply;

// An answer the token address holds until the test lets it go. The bound only keeps a window
// thread that waits for the answer itself from hanging the suite: the answer then goes before
// the test let it go, which the checks made while it is held see.
class HeldAnswer {
public:
    void release() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [this] { return released; });
        answered = true;
    }
    bool answeredYet() {
        std::lock_guard lock(mutex);
        return answered;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    bool answered = false;
};

const std::string kTokenAnswer =
    R"({"access_token":"AT-new","token_type":"Bearer","expires_in":86400,"refresh_token":"RT-new",)"
    R"("re_expires_in":2592000,"taobao_user_nick":"%E5%BA%97%E4%B8%BB"})";

// The desktop program whose token address is a loopback server that holds each answer.
struct HeldTokenRig {
    HeldAnswer held;
    HttpTestServer tokenServer;
    DesktopRig desk;
    std::string answer = kTokenAnswer;

    HeldTokenRig() {
        tokenServer.handle("/token", [this](const RecordedRequest&) {
            held.wait();
            return TestReply::text(answer);
        });
        desk.platform.writeOptionsFile("addresses.ini",
                                       "[addresses]\r\nopenPlatformGateway=" + desk.market.gatewayAddress() +
                                           "\r\noauthAuthorizeAddress=" + tokenServer.url("/authorize") +
                                           "\r\noauthTokenAddress=" + tokenServer.url("/token") + "\r\n");
        // The seller allows the app: the redirect carries a code and the address's state.
        desk.authorizeInBrowser = [](const QString& address) {
            const QString state =
                address.section(QStringLiteral("state="), 1).section(QLatin1Char('&'), 0, 0);
            return QStringLiteral("http://127.0.0.1:18211/kopirel/authorized?code=c0de&state=") + state;
        };
    }
    // The program's request waits for the held answer: let it go before the program ends.
    ~HeldTokenRig() { held.release(); }

    QPushButton* button(Control control) {
        return qobject_cast<QPushButton*>(desk.window().control(control));
    }
    std::optional<ShopToken> keptToken() { return loadShopToken(desk.platform.programHome()); }

    // Holds while the token address has the request and has not answered: the window thread
    // runs its events (a timer fires), the buttons that would start another authorisation or an
    // upload are off, and the status bar names the request.
    void expectLiveWhileHeld() {
        ASSERT_TRUE(desk.app().shopAuthorizing());
        ASSERT_TRUE(test::waitUntil([&] { return tokenServer.requestCount() == 1; }));
        bool fired = false;
        QTimer::singleShot(0, [&fired] { fired = true; });
        EXPECT_TRUE(test::waitUntil([&] { return fired; }, std::chrono::seconds(5)));
        EXPECT_FALSE(held.answeredYet()) << "the window thread waited for the token address";
        EXPECT_FALSE(button(Control::AuthorizeButton)->isEnabled());
        EXPECT_FALSE(button(Control::UploadButton)->isEnabled());
        EXPECT_TRUE(button(Control::AddButton)->isEnabled());
        EXPECT_EQ(desk.window().runStatusLabel()->text(), QStringLiteral("正在向平台换取店铺授权…"));
        EXPECT_TRUE(desk.messages.empty()) << desk.lastMessage().toStdString();
        // An upload asked for another way waits too.
        std::string reason;
        EXPECT_FALSE(desk.app().startUpload("/nonexistent/package.csv", {}, &reason));
        EXPECT_EQ(fromGbk(reason), QStringLiteral("正在向平台换取店铺授权，请稍候再上传"));
        EXPECT_TRUE(desk.app().shopAuthorizeAddress().empty());
    }

    // After the held answer went: the outcome box, the buttons back on, the status line clear.
    void expectDoneWith(const QString& message) {
        ASSERT_TRUE(test::waitUntil([&] { return !desk.messages.empty(); }));
        EXPECT_TRUE(desk.lastMessage().contains(message)) << desk.lastMessage().toStdString();
        EXPECT_FALSE(desk.app().shopAuthorizing());
        EXPECT_TRUE(button(Control::AuthorizeButton)->isEnabled());
        EXPECT_TRUE(button(Control::UploadButton)->isEnabled());
        EXPECT_TRUE(desk.window().runStatusLabel()->text().isEmpty());
        // One request only: the upload's start does not refresh again on the window thread.
        EXPECT_EQ(tokenServer.requestCount(), 1u);
    }
};

TEST(ShopAuthorizationWindow, theCodeIsExchangedWhileTheWindowStaysLive) {
    HeldTokenRig rig;
    ASSERT_TRUE(rig.desk.program->startUp());
    rig.button(Control::AuthorizeButton)->click();
    rig.expectLiveWhileHeld();
    EXPECT_EQ(rig.button(Control::AuthorizeButton)->text(), QStringLiteral("授权店铺"));
    EXPECT_FALSE(rig.keptToken());

    rig.held.release();
    rig.expectDoneWith(QStringLiteral("店铺已授权：店主"));
    EXPECT_EQ(rig.button(Control::AuthorizeButton)->text(), QStringLiteral("取消授权"));
    const std::string form = rig.tokenServer.requests().at(0).body;
    EXPECT_NE(form.find("grant_type=authorization_code"), std::string::npos) << form;
    EXPECT_NE(form.find("code=c0de"), std::string::npos) << form;
    const auto kept = rig.keptToken();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->accessToken, "AT-new");
}

// The authorise window tells the seller to log in with their own shop, that it closes by itself,
// and the redirect address their app must have registered (the one Kopirel catches). Closed
// before the platform sent the seller back, it says the shop is still not authorised.
TEST(ShopAuthorizationWindow, itsNoticeNamesTheRedirectAndClosingItFirstSaysTheShopIsNotAuthorised) {
    DesktopRig rig;
    const std::string redirect = "http://127.0.0.1:18299/shop/back";
    rig.platform.writeOptionsFile("addresses.ini",
                                  "[addresses]\r\nopenPlatformGateway=" + rig.market.gatewayAddress() +
                                      "\r\noauthRedirectAddress=" + redirect + "\r\n");
    rig.open();
    ASSERT_TRUE(rig.program->startUp());
    QString shownAddress;
    rig.authorizeInBrowser = [&](const QString& address) {
        shownAddress = address;
        return QString();  // closed before the redirect
    };
    qobject_cast<QPushButton*>(rig.window().control(Control::AuthorizeButton))->click();

    EXPECT_TRUE(
        shownAddress.contains(QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(redirect)))))
        << shownAddress.toStdString();
    const QString& notice = rig.authorizeNotice;
    EXPECT_TRUE(notice.contains(QString::fromStdString(redirect))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("自动关闭"))) << notice.toStdString();
    EXPECT_FALSE(notice.contains(QStringLiteral("小号"))) << notice.toStdString();
    ASSERT_EQ(rig.messages.size(), 1u);
    EXPECT_TRUE(rig.lastMessage().startsWith(QStringLiteral("店铺仍未授权")))
        << rig.lastMessage().toStdString();
    EXPECT_FALSE(rig.app().shopAuthorized());
    EXPECT_FALSE(rig.app().shopAuthorizing());
}

// A kept token that has ended is refreshed before the upload starts, off the window thread; the
// upload then starts (here it is refused for the missing package, which only the start reads) or,
// when the refresh fails, is refused with the refresh's reason.
TEST(ShopAuthorizationWindow, anEndedTokenIsRefreshedBeforeTheUploadWhileTheWindowStaysLive) {
    const struct {
        const char* name;
        std::string answer;
        QString message;
        std::string accessTokenAfter;
    } cases[] = {
        {"refreshed", kTokenAnswer, QStringLiteral("未开始上传：数据包无法读取"), "AT-new"},
        {"refused", R"({"error":"invalid_grant","error_description":"refresh token revoked"})",
         QStringLiteral("未开始上传：授权失败：invalid_grant，refresh token revoked"), "AT-old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeldTokenRig rig;
        rig.answer = c.answer;
        ShopToken ended;
        ended.appKey = std::string(test::kMarketCredentials[0].appKey);
        ended.accessToken = "AT-old";
        ended.refreshToken = "RT-old";
        ended.expiresAt = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count() -
                          10;
        ended.nick = toGbk(QStringLiteral("店主"));
        ASSERT_TRUE(saveShopToken(rig.desk.platform.programHome(), ended));
        ASSERT_TRUE(rig.desk.program->startUp());
        EXPECT_EQ(rig.button(Control::AuthorizeButton)->text(), QStringLiteral("取消授权"));

        rig.desk.nextFile = QStringLiteral("/nonexistent/package.csv");
        rig.button(Control::UploadButton)->click();
        rig.expectLiveWhileHeld();
        EXPECT_FALSE(rig.desk.app().uploadActive());

        rig.held.release();
        rig.expectDoneWith(c.message);
        const std::string form = rig.tokenServer.requests().at(0).body;
        EXPECT_NE(form.find("grant_type=refresh_token"), std::string::npos) << form;
        EXPECT_NE(form.find("refresh_token=RT-old"), std::string::npos) << form;
        const auto kept = rig.keptToken();
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->accessToken, c.accessTokenAfter);
    }
}

}  // namespace
}  // namespace kopirel
