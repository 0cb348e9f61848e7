#pragma once
// The browser process (kopirel-browser): the one process that opens the program's browser profile
// and runs Qt WebEngine for the desktop program. It serves the program's hidden pages and shows
// its login and authorise windows, over the socket its parent gave it (browser/browser_process.h),
// and says when it is idle: every hidden page has let its browser page go (browser/hidden_page.h)
// and no window is open. It ends when the program asks it to, or when the program is gone.

#include <QObject>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>

#include "browser/browser_messages.h"
#include "browser/qt_event_pump.h"

class QLocalSocket;

namespace kopirel {

class HiddenPage;
class LoginWindow;
class ProfileSession;

class BrowserHost : public QObject {
public:
    // `channel`: the socket to the program; `profileFolder`: the profile's storage; `idleRelease`:
    // the hidden pages' idle delay.
    BrowserHost(int channel, const std::filesystem::path& profileFolder,
                std::chrono::milliseconds idleRelease);
    ~BrowserHost() override;
    BrowserHost(const BrowserHost&) = delete;
    BrowserHost& operator=(const BrowserHost&) = delete;

    // False when the channel is no socket.
    bool connected() const;

private:
    void readMessages();
    void handle(const BrowserMessage& message);
    void answer(const BrowserMessage& question, BrowserMessage reply);
    void send(BrowserMessage message);
    HiddenPage& pageFor(quint32 id);
    void showWindow(const BrowserMessage& request);
    void windowDone();
    // Tells the program when nothing holds a browser page and no window is open.
    void tellWhenIdle();
    void quit();

    std::unique_ptr<QLocalSocket> socket;
    std::unique_ptr<ProfileSession> session;
    std::map<quint32, std::unique_ptr<HiddenPage>> pages;
    std::unique_ptr<LoginWindow> window;
    quint32 windowRequest = 0;
    // The highest message number seen so far.
    quint32 lastSeen = 0;
    const std::chrono::milliseconds pageIdleRelease;
    CookieSync cookies;
    QtEventPump pump;
};

}  // namespace kopirel
