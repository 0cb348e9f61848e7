#pragma once
// The main window "Kopirel V3.32": the drawn menu bar, the banner with the mode line, the four
// pages (start, collect, settings, help) whose tab headers are hidden after start-up, the window
// menu "功能菜单", the list's menu "列表菜单", the tray icon with "系统菜单" and the status bar. It
// implements Display for the engine (controls by role, message boxes, file dialogs, the exit
// dialog, the splash) and routes every command to KopirelApp; it holds no logic of its own.

#include <functional>
#include <memory>
#include <optional>

#include <QHash>
#include <QMainWindow>
#include <QTimer>

#include "core/display.h"
#include "ui/skin.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QSystemTrayIcon;
class QTabWidget;
class QTreeView;

namespace kopirel {

class ExitDialog;
class ItemListModel;
class KopirelApp;
class LogView;
class MenuBarWidget;
class SplashWindow;

struct MainWindowOptions {
    // Web views for the start and help pages (tests without a browser leave them out).
    bool webViews = true;
    // Whether the desktop has a notification area; QSystemTrayIcon's answer by default.
    std::function<bool()> trayAvailable;
};

class MainWindow : public QMainWindow, public Display {
    Q_OBJECT
public:
    // Answers message boxes and file dialogs in tests instead of showing them.
    using MessageHook = std::function<MessageAnswer(const QString& title, const QString& text, MessageButtons)>;
    using FileHook = std::function<QString(bool save, const QString& filter)>;

    explicit MainWindow(MainWindowOptions options = {});
    ~MainWindow() override;

    // Connects every command to the application and shows its list; call once, before start-up.
    void bind(KopirelApp& app, std::function<void()> openLoginWindow);
    // Disconnects from the application's item list before the application goes.
    void unbind();

    void setMessageHook(MessageHook hook) { messageHook = std::move(hook); }
    void setFileHook(FileHook hook) { fileHook = std::move(hook); }

    // While "添加到列表" reads pages (window events run meanwhile), the commands that would change
    // the list under the crawl are off.
    void setCollecting(bool collecting);
    bool collecting() const { return collectingNow; }

    // Widgets by role, for the tests and the screenshots.
    QWidget* control(Control control) const { return controls.value(control); }
    MenuBarWidget* drawnMenuBar() const { return menuBarStrip; }
    QMenu* functionMenu() const { return windowMenu; }
    QMenu* listMenu() const { return itemMenu; }
    QMenu* trayMenu() const { return systemMenu; }
    QSystemTrayIcon* trayIcon() const { return tray; }
    QTreeView* listView() const { return itemView; }
    QTabWidget* pages() const { return pageTabs; }
    LogView* logView() const { return log; }
    QLabel* runStatusLabel() const { return runStatus; }
    QProgressBar* runProgressBar() const { return runProgress; }
    SplashWindow* splashWindow() const { return splash.get(); }
    ExitDialog* exitDialog() const { return exitBox; }
    QSlider* skinSlider(int number) const;
    const SkinAdjustment& skinAdjustment() const { return skin; }
    bool trayInUse() const { return tray != nullptr; }
    // Opens "列表菜单" as a right click at `position` (in the list's viewport) would; false when
    // the list is disabled and no menu opens.
    bool requestListMenu(const QPoint& position);
    // Updates the run line of the status bar now (a timer does it twice a second).
    void refreshRunStatus();

    // Display
    void setText(Control control, const std::string& text) override;
    std::string text(Control control) const override;
    void setEnabled(Control control, bool enabled) override;
    void setChecked(Control control, bool checked) override;
    void setCurrentIndex(Control control, int index) override;
    void setProgress(Control control, int value) override;
    void setHeight(Control control, int height) override;
    void setBrowserAddress(Control control, const std::string& address) override;
    void showPage(Page page) override;
    void setBanner(BannerPicture picture) override;
    void setWindowVisible(Window window, bool visible) override;
    void restoreWindow(Window window) override;
    void performWindowStep(WindowStep step) override;
    void repaintMenuBar(bool windowActive) override;
    void processPendingEvents() override;
    void waitMilliseconds(int milliseconds) override;
    MessageAnswer messageBox(const std::string& title, const std::string& text, MessageButtons buttons,
                             MessageIcon icon) override;
    std::string chooseSaveFile(const std::string& filter, const std::string& defaultExtension) override;
    std::string chooseOpenFile(const std::string& filter, const std::string& defaultExtension) override;
    void openExitDialog() override;
    void closeExitDialog() override;
    void appendLog(const std::string& line) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildStartPage();
    QWidget* buildCollectPage();
    QWidget* buildSettingsPage();
    QWidget* buildHelpPage();
    QWidget* buildBanner();
    void buildMenus();
    void buildSkinSliders(QWidget* host);
    void applySkin(const SkinAdjustment& adjustment);
    void createMenuBarItems();
    void createTrayIcon();
    void applyEnabled(Control control);
    void runMenuCommand(int item);
    QWidget* makeBrowserBox(Control control);
    QString chooseFile(bool save, const std::string& filter);

    MainWindowOptions options;
    KopirelApp* app = nullptr;
    std::function<void()> openLogin;
    MessageHook messageHook;
    FileHook fileHook;

    QHash<Control, QWidget*> controls;
    QHash<Control, bool> engineEnabled;  // what the engine last asked for
    bool collectingNow = false;

    MenuBarWidget* menuBarStrip = nullptr;
    QLabel* bannerPictureLabel = nullptr;
    QTabWidget* pageTabs = nullptr;
    QTreeView* itemView = nullptr;
    ItemListModel* itemModel = nullptr;
    LogView* log = nullptr;
    QMenu* windowMenu = nullptr;
    QMenu* itemMenu = nullptr;
    QMenu* systemMenu = nullptr;
    QSystemTrayIcon* tray = nullptr;
    QLabel* runStatus = nullptr;
    QProgressBar* runProgress = nullptr;
    QSlider* sliders[3] = {nullptr, nullptr, nullptr};
    std::unique_ptr<SplashWindow> splash;
    ExitDialog* exitBox = nullptr;
    SkinSliders skinSliders;
    SkinAdjustment skin;
    QTimer runTimer;
    std::optional<qint64> runStartedMs;
};

}  // namespace kopirel
