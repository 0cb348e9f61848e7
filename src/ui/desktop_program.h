#pragma once
// The desktop program put together: the main window as the engine's Display, the Qt window
// thread and event pump, the browser process whose one profile the hidden browser and the login
// window share (started at the first need, ended when idle), the page-range dialog, the completion
// report, the tray, and the item list kept in the program's home from one start to the next.

#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

#include "browser/browser_process.h"
#include "core/platform.h"
#include "ui/main_window.h"
#include "ui/qt_window_thread.h"
#include "upload/category_answers.h"

namespace kopirel {

class BrowserPage;
class DialogPageRangePrompt;
class KopirelApp;
class ProgramInstance;
class QtEventPump;
class ReportWindow;
class UploadReportWindow;
class CategoryAnswersDialog;
class WindowPlace;

struct DesktopOptions {
    MainWindowOptions window;
    // The hidden browser; by default a page of the browser process on the program's profile.
    std::function<std::unique_ptr<BrowserPage>()> makeBrowserPage;
    // Shows the shop's authorize address to the seller, with `notice` (what to do, and the
    // redirect address the seller's app must have registered) above it, and returns the address
    // it redirected to ("" when the seller closed it first); by default the login window on the
    // program's profile, which closes itself at the redirect.
    std::function<QString(const QString& authorizeAddress, const QString& notice)> authorizeInBrowser;
};

class DesktopProgram {
public:
    explicit DesktopProgram(Platform& hostPlatform, DesktopOptions options = {});
    ~DesktopProgram();
    DesktopProgram(const DesktopProgram&) = delete;
    DesktopProgram& operator=(const DesktopProgram&) = delete;

    // Writes the built-in pages, runs start-up through the windows and loads the kept item list.
    // False when start-up could not continue (the failure was shown).
    bool startUp();

    MainWindow& window() { return *mainWindow; }
    KopirelApp& app() { return *application; }
    ReportWindow& report() { return *reportWindow; }
    UploadReportWindow& uploadReport() { return *uploadReportWindow; }
    CategoryAnswersDialog& categoryAnswers() { return *answersDialog; }
    DialogPageRangePrompt& pageRange() { return *pageRangePrompt; }
    // The browser process's id while it runs, else 0.
    qint64 browserProcessId() const { return browser ? browser->processId() : 0; }
    // A window of the browser process (the login or the authorise window) is open.
    bool browserWindowOpen() const { return browser && browser->windowOpen(); }
    // Saves the item list into the program's home now (it is also saved shortly after every
    // change and before the program ends). False when it could not be written.
    bool keepList();
    // "3": the login window of the browser process (or the open one brought forward).
    void openLoginWindow();
    // "授权店铺": the browser process's window at the authorize address; the redirect it catches is
    // handed to the engine, which exchanges it off the window thread, and the outcome is shown
    // when it is in.
    void authorizeShop();

private:
    // The browser process on the program's profile (started at its first use); nullptr (after
    // telling the seller) when the program has none.
    BrowserProcess* browserProcess();
    // Opens a window of the browser process above the main window (BrowserProcess::showWindow);
    // NotStarted also when the program has no browser process (the seller was told).
    BrowserProcess::WindowShown showBrowserWindow(const BrowserProcess::WindowRequest& request,
                                                  std::function<void(const QString& redirected)> closed);
    // The authorise window has closed at `redirected` ("" when closed before the redirect).
    void finishAuthorization(const QString& redirected);
    // Takes the home before any window shows: false (the program ends) when another program has
    // it, which is then asked to bring its window forward.
    bool claimHome();
    // A later start on this home asked for the window.
    void comeForward();
    // Opens a folder or an outside address (a path text) for a report's button; when nothing
    // opens it, says so and names it.
    void openForSeller(const std::string& target, const QString& what);
    // Keeps the seller's answers to the categories' questions and says so.
    void saveAnswers(const CategoryAnswerSet& answers);

    Platform& platform;
    DesktopOptions options;
    QtWindowThread windowThread;
    std::unique_ptr<QtEventPump> pump;
    std::unique_ptr<BrowserProcess> browser;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<WindowPlace> mainWindowPlace;
    std::unique_ptr<DialogPageRangePrompt> pageRangePrompt;
    std::unique_ptr<ProgramInstance> instance;
    std::unique_ptr<ReportWindow> reportWindow;
    std::unique_ptr<UploadReportWindow> uploadReportWindow;
    std::unique_ptr<CategoryAnswersDialog> answersDialog;
    std::unique_ptr<KopirelApp> application;
    QTimer keepTimer;
    bool listLoaded = false;
    // The seller was told that the browser process cannot start.
    bool browserFailureTold = false;
    // The authorise window is the browser process's open window.
    bool authorizeWindowOpen = false;
};

// Runs the desktop program as kopirel starts it: the Qt application, the platform, the program's
// start-up and the event loop. `started`, when set, gets the program once it has started (the
// memory benchmark's driver adds its command input there). Returns the process's exit code.
int runDesktopProgram(int& argc, char** argv, const std::function<void(DesktopProgram&)>& started = {});

// Writes the pages that ship with the program into builtInPagesFolder(home), replacing older
// copies; false when they could not be written.
bool installBuiltInPages(const std::filesystem::path& home);

}  // namespace kopirel
