#pragma once
// The main window "Kopirel V…": the drawn menu bar, the banner with the mode line, the four pages
// (start, collect, settings, help) whose tab headers are hidden after start-up, the window menu
// "功能菜单", the tray icon with "系统菜单" and the run status bar. It is the engine's Display: it
// shows what the engine hands it and routes every command to KopirelApp, holding no logic of its
// own. The pages are in their own files (collect_page, settings_page, info_pages).

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

#include "core/app_controller.h"
#include "core/display.h"
#include "ui/controls.h"
#include "ui/skin.h"
#include "upload/upload_run.h"

class QLabel;
class QMenu;
class QMessageBox;
class QProgressBar;
class QSystemTrayIcon;
class QTabWidget;
class QTreeView;

namespace kopirel {

class CollectPage;
class ExitDialog;
class HelpPage;
class KopirelApp;
class LogView;
class MenuBarWidget;
class RunStatusBar;
class SettingsPage;
class SplashWindow;
class StartPage;

struct MainWindowOptions {
    // Whether the start and help pages may show an outside address in a web view (tests without a
    // browser leave them out; our own pages never need one).
    bool webViews = true;
    // Makes that web view the first time it is needed; by default a QWebEngineView from the
    // browser module.
    std::function<QWidget*()> makeWebView;
    // Whether the desktop has a notification area; QSystemTrayIcon's answer by default.
    std::function<bool()> trayAvailable;
};

class MainWindow : public QMainWindow, public Display {
    Q_OBJECT
public:
    // Answers message boxes and file dialogs in tests instead of showing them.
    using MessageHook =
        std::function<MessageAnswer(const QString& title, const QString& text, MessageButtons)>;
    using FileHook = std::function<QString(bool save, const QString& filter)>;
    using CredentialsHook = std::function<std::optional<QString>(const QString& problem)>;
    using ReportHook = std::function<void(const CompletionReport&)>;

    // The windows the main window opens that the desktop program owns.
    struct Links {
        std::function<void()> openLoginWindow;
        // The login window at the shop's authorize address; it catches the redirect.
        std::function<void()> authorizeShop;
        ReportHook showCompletionReport;
        std::function<void(const UploadReport&)> showUploadReport;
    };

    explicit MainWindow(MainWindowOptions options = {});
    ~MainWindow() override;

    // Connects every command to the application and shows its list; call once, before start-up.
    void bind(KopirelApp& app, Links links);
    // Disconnects from the application's item list before the application goes.
    void unbind();

    void setMessageHook(MessageHook hook) { messageHook = std::move(hook); }
    void setFileHook(FileHook hook) { fileHook = std::move(hook); }
    void setCredentialsHook(CredentialsHook hook) { credentialsHook = std::move(hook); }

    // Widgets by role, for the tests and the screenshots.
    QWidget* control(Control control) const { return controls.value(control); }
    MenuBarWidget* drawnMenuBar() const { return drawnBar; }
    QMenu* functionMenu() const { return functions; }
    QMenu* listMenu() const;
    QMenu* trayMenu() const { return trayCommands; }
    QSystemTrayIcon* trayIcon() const { return tray; }
    QTreeView* listView() const;
    QTabWidget* pages() const { return pageTabs; }
    LogView* logView() const;
    QLabel* runStatusLabel() const;
    QProgressBar* runProgressBar() const;
    SplashWindow* splashWindow() const { return splash.get(); }
    ExitDialog* exitDialog() const { return openExitDialog; }
    const SkinAdjustment& skinAdjustment() const { return skin; }
    bool trayInUse() const { return tray != nullptr; }
    // Follows the notification area (a timer does it every two seconds): when it goes away, the
    // tray icon goes and a window hidden in it shows again; when it comes back, so does the icon.
    void checkTray();
    bool requestListMenu(const QPoint& position);
    // Updates the run line of the status bar now (a timer does it twice a second).
    void refreshRunStatus();
    // "上传到店铺": asks for the package (the last one written offered first) and starts the upload;
    // a refusal is shown in a message box.
    void uploadPackage();
    // Starts uploading `packagePath` (a path text), after refreshing a token about to end (the
    // window stays live meanwhile); a refusal is shown in a message box.
    void startUpload(const std::string& packagePath);
    // Shows on the authorise button whether the shop is authorised now.
    void showShopAuthorization();

    // Display
    void showStartUp(StartUpStage stage, int percent, const std::string& status) override;
    void showMainWindow(WindowState state) override;
    void showPage(const PageView& page) override;
    void showMode(const ModeView& mode) override;
    void showItemCount(std::size_t count) override;
    void showPackagePath(const std::string& path) override;
    void showCommandState(const CommandState& state) override;
    void showSettings(const SettingsPageValues& values) override;
    void appendLog(const std::string& line) override;
    MessageAnswer ask(const std::string& title, const std::string& text, MessageButtons buttons,
                      MessageIcon icon) override;
    std::string chooseFile(FileDialog dialog, const std::string& filter,
                           const std::string& defaultExtension) override;
    void showReport(const CompletionReport& report) override;
    std::optional<std::string> askCredentials(const std::string& file, const std::string& problem) override;
    void showExitDialog(bool open) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildBanner();
    void buildMenus();
    void applySkin(const SkinAdjustment& adjustment);
    void createMenuBarItems();
    void createTrayIcon();
    void runCommand(WindowCommand command);
    // The drawn menu bar shows the page on screen as its selected item, whichever way it was chosen.
    void showPageOnBar();

    MainWindowOptions options;
    KopirelApp* app = nullptr;
    MessageHook messageHook;
    FileHook fileHook;
    CredentialsHook credentialsHook;
    Links links;

    QHash<Control, QWidget*> controls;
    Page shownPage = Page::Start;
    CollectMode shownMode = CollectMode::None;

    MenuBarWidget* drawnBar = nullptr;
    QLabel* bannerPictureLabel = nullptr;
    QTabWidget* pageTabs = nullptr;
    StartPage* startPage = nullptr;
    CollectPage* collectPage = nullptr;
    SettingsPage* settingsPage = nullptr;
    HelpPage* helpPage = nullptr;
    std::unique_ptr<RunStatusBar> status;
    QMenu* functions = nullptr;
    QMenu* trayCommands = nullptr;
    QSystemTrayIcon* tray = nullptr;
    QTimer trayWatch;
    // The run's stop question while it is open (the box itself only when shown, not hooked).
    bool stopQuestionOpen = false;
    QPointer<QMessageBox> stopQuestionBox;
    // The credential lines last entered at a first start, offered again after a refusal.
    QString enteredCredentials;
    std::unique_ptr<SplashWindow> splash;
    // The exit dialog while it is open.
    ExitDialog* openExitDialog = nullptr;
    SkinAdjustment skin;
    QTimer runTimer;
};

}  // namespace kopirel
