// The desktop program's browser process (kopirel-browser) driven through its real socket: hidden
// pages loaded in the other process, the cookies that cross both ways, the process ending when
// idle and coming back logged in, a process that dies under a crawl, and the authorise window
// that closes itself at the redirect.

#include "browser/browser_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/browser_module.h"
#include "browser/qt_event_pump.h"
#include "browser_test_pages.h"
#include "support/http_test_server.h"
#include "support/qt_wait.h"
#include "text/gbk.h"
#include "web/cookie_jar.h"

namespace kopirel {
namespace {

using test::HttpTestServer;
using test::RecordedRequest;
using test::TestReply;

bool holdsCookie(const std::string& name, const std::string& value) {
    const std::vector<StoredCookie> cookies = sharedCookies();
    return std::any_of(cookies.begin(), cookies.end(),
                       [&](const StoredCookie& c) { return c.name == name && c.value == value; });
}

class BrowserProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearSharedCookies();
        server.reply("/login", test::htmlPage("welcome", {"Set-Cookie: session=abc123; Path=/"}));
        server.reply("/authorize", TestReply::redirect(server.url("/cb?code=CODE1&state=S")));
        server.reply("", test::htmlPage("listing"));
        ASSERT_TRUE(program) << "kopirel-browser was not built";
    }

    std::string cookieSentFor(const std::string& path) const { return server.lastHeaderFor(path, "Cookie"); }

    BrowserDocument load(BrowserPage& page, const std::string& path) {
        return test::loadThrough(page, events, server, path);
    }

    HttpTestServer server;
    const std::optional<std::filesystem::path> program = browserProcessProgram();
    const std::filesystem::path profileFolder =
        std::filesystem::path(std::getenv("KOPIREL_HOME")) / "browser-process-profile";
    QtEventPump events;
};

TEST_F(BrowserProcessTest, pagesLoadInTheProcessWhichEndsWhenIdleAndComesBackLoggedIn) {
    // The hidden pages let their browser page go at once when idle.
    BrowserProcess browser(*program, profileFolder, std::chrono::milliseconds(0));
    const std::unique_ptr<BrowserPage> hidden = browser.makeHiddenPage();
    EXPECT_FALSE(browser.running());  // started by the first load, not before

    // The page comes from the other process; the cookie its answer set reaches this process's
    // store.
    EXPECT_TRUE(gbkContains(load(*hidden, "/login").text(), "welcome"));
    EXPECT_TRUE(holdsCookie("session", "abc123"));
    const qint64 first = browser.processId();
    EXPECT_NE(first, 0);
    EXPECT_NE(first, ::getpid());

    // A cookie the engine's own requests got is sent by the browser's next page.
    ASSERT_TRUE(addSharedCookie({"127.0.0.1", false, "/", false, false, 0, "engine", "xyz789"}));
    EXPECT_TRUE(gbkContains(load(*hidden, "/listing").text(), "listing"));
    EXPECT_NE(cookieSentFor("/listing").find("engine=xyz789"), std::string::npos)
        << cookieSentFor("/listing");

    // Idle: the process ends, and the page behaves as one that let its browser page go.
    ASSERT_TRUE(test::waitUntil([&] { return !browser.running(); }, std::chrono::seconds(30)));
    EXPECT_EQ(::kill(static_cast<pid_t>(first), 0), -1);
    EXPECT_TRUE(hidden->documentComplete());
    EXPECT_FALSE(hidden->busy());
    EXPECT_TRUE(hidden->outerHtml().empty());

    // The next load starts a new process, still logged in: the session cookie (which the profile
    // does not keep on disk) comes from this process's store.
    EXPECT_TRUE(gbkContains(load(*hidden, "/after").text(), "listing"));
    EXPECT_NE(browser.processId(), first);
    const std::string sent = cookieSentFor("/after");
    EXPECT_NE(sent.find("session=abc123"), std::string::npos) << sent;
    EXPECT_NE(sent.find("engine=xyz789"), std::string::npos) << sent;
}

TEST_F(BrowserProcessTest, aProcessThatDiesUnderACrawlFailsThatPageAndTheNextLoadStartsAgain) {
    BrowserProcess browser(*program, profileFolder);
    const std::unique_ptr<BrowserPage> hidden = browser.makeHiddenPage();
    EXPECT_TRUE(gbkContains(load(*hidden, "/one").text(), "listing"));
    const qint64 first = browser.processId();
    int lost = 0;
    QObject::connect(&browser, &BrowserProcess::lostUnexpectedly, [&lost] { ++lost; });
    ASSERT_EQ(::kill(static_cast<pid_t>(first), SIGKILL), 0);
    ASSERT_TRUE(test::waitUntil([&] { return !browser.running(); }, std::chrono::seconds(30)));
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(hidden->outerHtml().empty());
    EXPECT_TRUE(hidden->shownAddress().empty());

    EXPECT_TRUE(gbkContains(load(*hidden, "/two").text(), "listing"));
    EXPECT_NE(browser.processId(), first);
}

TEST_F(BrowserProcessTest, aProcessThatCannotStartSaysWhyAndItsPageHasNoDocument) {
    BrowserProcess browser(profileFolder / "no-such-program", profileFolder);
    int failed = 0;
    QObject::connect(&browser, &BrowserProcess::startFailed, [&failed] { ++failed; });
    const std::unique_ptr<BrowserPage> hidden = browser.makeHiddenPage();
    hidden->navigate(server.url("/one"));
    EXPECT_EQ(failed, 1);
    EXPECT_FALSE(browser.startError().isEmpty());
    EXPECT_TRUE(hidden->documentComplete());
    EXPECT_TRUE(hidden->outerHtml().empty());
    EXPECT_EQ(browser.showWindow({server.url("/login")}, [](const QString&) {}),
              BrowserProcess::WindowShown::NotStarted);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(BrowserProcessTest, theProcessEndsWhenTheProgramIsGoneWithoutAsking) {
    // The program's end of the socket closes as it does when the program dies.
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    QProcess orphan;
    const int childEnd = ends[1];
    orphan.setChildProcessModifier([childEnd] { ::fcntl(childEnd, F_SETFD, 0); });
    orphan.setProcessChannelMode(QProcess::ForwardedChannels);
    orphan.start(QString::fromStdString(program->string()),
                 {QStringLiteral("--channel"), QString::number(childEnd), QStringLiteral("--profile"),
                  QString::fromStdString((profileFolder / "orphan").string())});
    ::close(childEnd);
    ASSERT_TRUE(orphan.waitForStarted(30000));
    ::close(ends[0]);
    EXPECT_TRUE(orphan.waitForFinished(60000));
    EXPECT_EQ(orphan.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(orphan.exitCode(), 0);  // it served the channel and left when it closed
}

TEST_F(BrowserProcessTest, theAuthoriseWindowClosesItselfAtTheRedirectWithoutLoadingIt) {
    BrowserProcess browser(*program, profileFolder);
    bool closed = false;
    QString redirected;
    const QString redirect = QString::fromStdString(server.url("/cb"));
    const auto shown = browser.showWindow(
        {server.url("/authorize"), QStringLiteral("授权店铺"), QStringLiteral("notice"), redirect},
        [&](const QString& address) {
            closed = true;
            redirected = address;
        });
    ASSERT_EQ(shown, BrowserProcess::WindowShown::Opened);
    EXPECT_TRUE(browser.windowOpen());
    // One window at a time: a second one brings the first forward.
    EXPECT_EQ(browser.showWindow({server.url("/login")}, [](const QString&) { FAIL(); }),
              BrowserProcess::WindowShown::OtherWindowRaised);
    ASSERT_TRUE(test::waitUntil([&] { return closed; }, std::chrono::seconds(60)));
    EXPECT_EQ(redirected, redirect + QStringLiteral("?code=CODE1&state=S"));
    EXPECT_FALSE(browser.windowOpen());
    for (const RecordedRequest& request : server.requests()) EXPECT_NE(request.path(), "/cb");

    // Nothing else uses the process: it ends.
    ASSERT_TRUE(test::waitUntil([&] { return !browser.running(); }, std::chrono::seconds(30)));
}

}  // namespace
}  // namespace kopirel
