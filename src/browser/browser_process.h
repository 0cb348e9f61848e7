#pragma once
// The desktop program's side of its browser process. Qt WebEngine runs in a process of its own,
// kopirel-browser (ui/browser_host.h): the crawl's hidden pages and the login and authorise
// windows, all on the program's one persistent profile, which only that process opens. It is
// started at the first need and ended once it is idle (no hidden page holding a browser page, no
// window open), so a program that crawled comes back to the memory it had before the crawl; the
// profile keeps the login on disk for the next start. Window thread only.

#include <QObject>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "browser/browser_messages.h"
#include "web/browser_page.h"

class QLocalSocket;
class QProcess;

namespace kopirel {

class BrowserProcess : public QObject {
    Q_OBJECT
public:
    // How long an answer of the browser process may take before it is taken as hung and ended.
    static constexpr std::chrono::milliseconds kAnswerLimit{60000};

    // A window of the browser process at `address` (GBK). `redirectAddress`, when set, ends the
    // window at the first navigation to it (the authorise window); `title` and `notice` empty
    // give the login window's own; `parentWindow` is the program window it stays above (0: none).
    struct WindowRequest {
        std::string address{};
        QString title{};
        QString notice{};
        QString redirectAddress{};
        quintptr parentWindow = 0;
    };

    // `idleRelease`, when set, replaces the hidden pages' own idle delay (browser/hidden_page.h).
    BrowserProcess(std::filesystem::path executable, std::filesystem::path profileFolder,
                   std::optional<std::chrono::milliseconds> idleRelease = std::nullopt);
    // Asks the process to end and waits for it a moment (it closes the profile), then ends it.
    ~BrowserProcess() override;
    BrowserProcess(const BrowserProcess&) = delete;
    BrowserProcess& operator=(const BrowserProcess&) = delete;

    // A hidden page of the process. Without the process it behaves as a page that has let its
    // browser page go (no address, a complete document, not busy, no document); its next
    // navigation starts the process again.
    std::unique_ptr<BrowserPage> makeHiddenPage();

    enum class WindowShown { Opened, OtherWindowRaised, NotStarted };
    // Opens a window in the process; `closed` gets the caught redirect address, "" when the window
    // was closed without one or the process ended, and is called from the event loop. One window
    // at a time: while one is open, it is brought forward instead and `closed` is not kept.
    WindowShown showWindow(const WindowRequest& request,
                           std::function<void(const QString& redirected)> closed);
    bool windowOpen() const { return static_cast<bool>(windowClosed); }

    bool running() const;
    qint64 processId() const;
    // Why the last start failed; "" when it did not.
    const QString& startError() const { return lastStartError; }

    // Sends `message` and waits for its answer while events run. nullopt when the process is not
    // running and `start` is false, could not start, ended, or did not answer within the limit
    // (the process is then ended).
    std::optional<BrowserMessage> call(BrowserMessage message, bool start);
    // Sends `message`, which nobody answers, when the process runs.
    void tell(BrowserMessage message);

signals:
    void answered(quint32 request);
    void processEnded();
    // The process could not be started (startError() says why).
    void startFailed();
    // The process ended without being asked to (it crashed, was killed, or hung and was ended).
    void lostUnexpectedly();

private:
    // Starts the process unless it runs and is not leaving; false (after startFailed) when it
    // cannot start.
    bool ensureRunning();
    bool start();
    void send(BrowserMessage message);
    void readMessages();
    void handle(const BrowserMessage& message);
    // Ends the process when it said it is idle and nothing uses it now.
    void endWhenIdle();
    void cleanUpEnded();
    // Waits (events running) until the process has ended, at most `limit`; ends it hard after.
    void waitForEnd(std::chrono::milliseconds limit);

    const std::filesystem::path executable;
    const std::filesystem::path profileFolder;
    const std::optional<std::chrono::milliseconds> idleRelease;
    std::unique_ptr<QProcess> process;
    std::unique_ptr<QLocalSocket> socket;
    CookieSync cookies;
    std::map<quint32, BrowserMessage> answers;
    quint32 lastRequest = 0;
    quint32 lastPage = 0;
    int callsUnderWay = 0;
    bool leaving = false;
    // The process said it is idle, and nothing made it busy since.
    bool idleNoticed = false;
    // The number of the last load or window asked for.
    quint32 lastBusyRequest = 0;
    quint32 windowRequest = 0;
    std::function<void(const QString&)> windowClosed;
    QString lastStartError;
};

}  // namespace kopirel
