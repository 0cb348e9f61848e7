#pragma once
// What the engine shows through the windows: a presentation port. The engine owns every value it
// works with (the address, the package path, pause, the settings page) and tells the front end
// what to show; it never reads a widget back. The desktop program implements Display with Qt, the
// console with standard streams, the tests with a recorder. All texts are GBK. Every call is made
// on the window thread (workers hand their updates over through WindowThread).

#include <cstddef>
#include <optional>
#include <string>

#include "core/collect_mode.h"
#include "core/completion_report.h"
#include "core/settings_values.h"

namespace kopirel {

enum class Page { Start = 0, Collect = 1, Settings = 2, Help = 3 };

// The six banner pictures above the pages.
enum class BannerPicture { Start, SingleItem, Category, Store, Settings, Help };

// A page as it is shown: the page, the banner over it with its description line, and the web
// page it shows ("" for a page without one).
struct PageView {
    Page page = Page::Start;
    BannerPicture banner = BannerPicture::Start;
    std::string description;
    std::string address;
    bool operator==(const PageView&) const = default;
};

// The collection mode as the collect page shows it. `clearAddress` is true when the mode changed,
// so an address typed for another mode goes; choosing the mode in force keeps it.
struct ModeView {
    CollectMode mode = CollectMode::None;
    std::string addressLabel;  // "宝贝地址：" …
    std::string placeholder;   // "请输入宝贝地址" … shown while the address box is empty
    bool clearAddress = false;
    bool operator==(const ModeView&) const = default;
};

// The commands whose availability follows the run and the crawl.
enum class Command {
    Add,
    Import,
    Delete,
    Clear,
    Generate,
    Pause,
    Stop,
    ChoosePath,
    ItemList,
    ListMenu,
    Upload,
    Authorize
};

// Whether a run or an upload is active or paused and whether "添加到列表" is reading pages.
struct CommandState {
    bool runActive = false;
    bool paused = false;
    bool collecting = false;
    bool uploading = false;
    bool authorizing = false;  // the shop's token is being requested off the window thread
    // A run locks everything but pause and stop; a crawl locks the commands that would change the
    // list under it (a second crawl would share its page counters). An upload reads only its
    // package, so the list stays usable; pause and stop act on it, and no download run or second
    // upload starts beside it (they would share those two buttons). While the shop's token is
    // requested, no other authorisation and no upload starts.
    bool enabled(Command command) const;
    bool operator==(const CommandState&) const = default;
};

// Where start-up is, in order: the splash shows (the skin already applied), then loads, then the
// main window's parts are built (menu bar, tray icon, hidden tab headers), then the splash closes and
// the main window shows.
enum class StartUpStage { Splash, Loading, WindowBuilt, Done };

enum class WindowState { Hidden, Shown, Restored };

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageIcon { None, Information, Question, Warning };
// Closing a box without pressing a button answers Cancel (or Ok for a box with only Ok).
enum class MessageAnswer { Ok, Cancel, Yes, No };

enum class FileDialog { Save, Open };

class Display {
public:
    virtual ~Display() = default;

    // Start-up: the splash's progress (0 to 100) and status line.
    virtual void showStartUp(StartUpStage stage, int percent, const std::string& status) = 0;
    // The main window: hidden in the tray, shown, or brought back in its normal state.
    virtual void showMainWindow(WindowState state) = 0;
    virtual void showPage(const PageView& page) = 0;
    virtual void showMode(const ModeView& mode) = 0;
    virtual void showItemCount(std::size_t count) = 0;
    // The package path of the next run; "" shows the hint (the default on the desktop).
    virtual void showPackagePath(const std::string& path) = 0;
    virtual void showCommandState(const CommandState& state) = 0;
    virtual void showSettings(const SettingsPageValues& values) = 0;
    // Appends a whole line (already ending in "\r\n") to the operation log.
    virtual void appendLog(const std::string& line) = 0;
    // A message box without an owner window. A box for which the caller has no title uses "信息：".
    virtual MessageAnswer ask(const std::string& title, const std::string& text, MessageButtons buttons,
                              MessageIcon icon) = 0;
    // Filter as "逗号分隔符文件(*.csv)|*.csv", default extension as ".csv". The GBK path chosen, ""
    // when cancelled. The save dialog appends no extension itself; the callers do. It asks before
    // it returns a file that exists, so the file it returns is one the seller agreed to replace.
    virtual std::string chooseFile(FileDialog dialog, const std::string& filter,
                                   const std::string& defaultExtension) = 0;
    // The completion report of a run that tried to write its package.
    virtual void showReport(const CompletionReport& report) = 0;
    // First start without usable credentials: asks the seller for appKey=appSecret lines to keep in
    // `file` (the credentials file, as GBK path text). `problem`
    // says why the lines entered last were refused ("" the first time). The lines entered, or
    // nullopt when the seller gave up. A front end that cannot ask answers nullopt.
    virtual std::optional<std::string> askCredentials(const std::string& file, const std::string& problem) {
        (void)file;
        (void)problem;
        return std::nullopt;
    }
    // The exit dialog "退出程序？": opened modally; its buttons call KopirelApp::confirmExit or
    // AppController::cancelExit, and cancelExit closes it.
    virtual void showExitDialog(bool open) = 0;

    // A message box with only an OK button and no icon.
    void showMessage(const std::string& title, const std::string& text) {
        ask(title, text, MessageButtons::Ok, MessageIcon::None);
    }
};

}  // namespace kopirel
