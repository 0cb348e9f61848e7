#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/kopirel_app.h"
#include "browser/browser_module.h"
#include "kopirel_version.h"
#include "ui/artwork.h"
#include "ui/collect_page.h"
#include "ui/info_pages.h"
#include "ui/log_view.h"
#include "ui/menu_bar_widget.h"
#include "ui/qt_text.h"
#include "ui/run_status_bar.h"
#include "ui/settings_page.h"
#include "ui/splash_window.h"
#include "ui/window_commands.h"

namespace kopirel {
MainWindow::MainWindow(MainWindowOptions opts) : options(std::move(opts)) {
    if (!options.trayAvailable)
        options.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    setWindowTitle(QStringLiteral("Kopirel V%1").arg(QString::fromLatin1(kKopirelVersion)));
    setWindowIcon(programIcon());

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    drawnBar = new MenuBarWidget;
    layout->addWidget(drawnBar);
    auto* separator = new QFrame;
    separator->setFixedHeight(2);
    separator->setStyleSheet(QStringLiteral("background: #7a2f0e;"));
    layout->addWidget(separator);
    layout->addWidget(buildBanner());

    WebViewMaker makeWebView;
    if (options.webViews) {
        makeWebView = options.makeWebView ? options.makeWebView : []() -> QWidget* {
            const BrowserModule* module = browserModule();
            return module ? module->makeWebView() : nullptr;
        };
    }
    startPage = new StartPage(makeWebView, controls);
    collectPage = new CollectPage(controls);
    settingsPage = new SettingsPage(controls);
    helpPage = new HelpPage(makeWebView, controls);
    pageTabs = new QTabWidget;
    pageTabs->setObjectName(QStringLiteral("pages"));
    pageTabs->addTab(startPage, utf8("开始"));
    pageTabs->addTab(collectPage, utf8("采集"));
    pageTabs->addTab(settingsPage, utf8("配置"));
    pageTabs->addTab(helpPage, utf8("帮助"));
    auto* pageArea = new QWidget;
    auto* pageLayout = new QVBoxLayout(pageArea);
    pageLayout->setContentsMargins(4, 4, 4, 4);
    pageLayout->addWidget(pageTabs);
    layout->addWidget(pageArea, 1);
    setCentralWidget(central);

    status = std::make_unique<RunStatusBar>(statusBar());
    controls.insert(Control::StatusBar, status->versionLabel());

    buildMenus();
    splash = std::make_unique<SplashWindow>();

    runTimer.setInterval(500);
    connect(&runTimer, &QTimer::timeout, this, &MainWindow::refreshRunStatus);
    trayWatch.setInterval(2000);
    connect(&trayWatch, &QTimer::timeout, this, &MainWindow::checkTray);
    // Where it opens on screen is the desktop program's (window_place.h); this size fits the free
    // screen of a small laptop too.
    QSize first(760, 700);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        first = first.boundedTo(screen->availableGeometry().size());
    resize(first);
}

MainWindow::~MainWindow() {
    unbind();
}

QWidget* MainWindow::buildBanner() {
    auto* banner = new QWidget;
    banner->setObjectName(QStringLiteral("banner"));
    banner->setFixedHeight(38);
    // The banner keeps its own colours whatever the skin does.
    banner->setStyleSheet(QStringLiteral(
        "#banner { background: #fbf3ee; } QLabel { color: #3b1d0e; background: transparent; }"));
    bannerPictureLabel = new QLabel(banner);
    bannerPictureLabel->setGeometry(0, 0, 695, 38);
    auto* description = new QLabel(banner);
    description->setObjectName(QStringLiteral("modeDescription"));
    description->setGeometry(160, 10, 560, 24);
    controls.insert(Control::ModeDescription, description);
    return banner;
}

void MainWindow::buildMenus() {
    functions = menuBar()->addMenu(utf8("功能菜单"));
    functions->setObjectName(QStringLiteral("functionMenu"));
    for (const WindowCommandEntry& entry : windowCommands()) {
        QAction* action = functions->addAction(utf8(entry.menuCaption));
        connect(action, &QAction::triggered, this, [this, command = entry.command] { runCommand(command); });
    }

    trayCommands = new QMenu(utf8("系统菜单"), this);
    trayCommands->setObjectName(QStringLiteral("trayMenu"));
    connect(trayCommands->addAction(utf8("退出程序")), &QAction::triggered, this, [this] {
        if (app) app->controller().requestExit();
    });
}

void MainWindow::applySkin(const SkinAdjustment& adjustment) {
    skin = adjustment;
    QApplication::setPalette(skinPalette(adjustment));
    setStyleSheet(skinStyleSheet(adjustment));
}

void MainWindow::runCommand(WindowCommand command) {
    if (app) app->controller().runCommand(command);
}

void MainWindow::bind(KopirelApp& application, Links windowLinks) {
    app = &application;
    links = std::move(windowLinks);
    collectPage->bind(application, {links.openLoginWindow, links.authorizeShop, [this] { uploadPackage(); }});
    app->setUploadReportHandler([this](const UploadReport& report) {
        refreshRunStatus();
        if (links.showUploadReport) links.showUploadReport(report);
    });
    settingsPage->bind(application, [this](const QString& message) {
        ask(toGbk(utf8("提示")), toGbk(message), MessageButtons::Ok, MessageIcon::Warning);
    });
    connect(settingsPage, &SettingsPage::uploadAppChanged, this, &MainWindow::showShopAuthorization);
    drawnBar->setClickHandler([this](int item) {
        if (const auto command = barItemCommand(item)) runCommand(*command);
    });
    runTimer.start();
}

void MainWindow::unbind() {
    runTimer.stop();
    if (app) app->setUploadReportHandler({});
    collectPage->unbind();
    settingsPage->unbind();
    drawnBar->setClickHandler({});
    app = nullptr;
}

QMenu* MainWindow::listMenu() const {
    return collectPage->listMenu();
}
QTreeView* MainWindow::listView() const {
    return collectPage->listView();
}
LogView* MainWindow::logView() const {
    return collectPage->logView();
}
QLabel* MainWindow::runStatusLabel() const {
    return status->statusLabel();
}
QProgressBar* MainWindow::runProgressBar() const {
    return status->progressBar();
}

bool MainWindow::requestListMenu(const QPoint& position) {
    return collectPage->requestListMenu(position);
}

void MainWindow::refreshRunStatus() {
    if (!app) return;
    const CommandState& commands = collectPage->commandState();
    if (commands.collecting) {
        status->showCollecting(app->collector().crawlState());
    } else if (commands.runActive) {
        status->showRun(app->runProgress());
    } else if (commands.uploading) {
        status->showUpload(app->uploadProgress());
    } else if (app->shopAuthorizing()) {
        status->showAuthorizing();
    } else {
        status->showIdle();
    }
}

void MainWindow::uploadPackage() {
    if (!app) return;
    const QString filter = utf8("数据包(*.csv)");
    const QString offered = fromGbk(app->defaultUploadPackage());
    const QString path =
        fileHook ? fileHook(false, filter)
                 : QFileDialog::getOpenFileName(nullptr, utf8("选择要上传的数据包"), offered, filter);
    if (path.isEmpty()) return;
    startUpload(toPathText(path));
}

void MainWindow::startUpload(const std::string& packagePath) {
    if (!app) return;
    // A token about to end is refreshed off the window thread first; the answer comes back here.
    app->startUploadAsync(packagePath, {}, [this](bool started, const std::string& reason) {
        if (!started) {
            ask(toGbk(utf8("提示")), toGbk(utf8("未开始上传：")) + reason, MessageButtons::Ok,
                MessageIcon::Warning);
            return;
        }
        refreshRunStatus();
    });
}

void MainWindow::showShopAuthorization() {
    if (app) collectPage->showShopAuthorized(app->shopAuthorized(), fromGbk(app->shopNick()));
}

// ---------------------------------------------------------------------------------------------
// Display

void MainWindow::showStartUp(StartUpStage stage, int percent, const std::string& text) {
    switch (stage) {
        case StartUpStage::Splash:
            applySkin(kStartUpSkinAdjustment);
            if (splash) splash->show();
            break;
        case StartUpStage::Loading:
            break;
        case StartUpStage::WindowBuilt:
            createMenuBarItems();
            createTrayIcon();
            pageTabs->tabBar()->hide();
            break;
        case StartUpStage::Done:
            splash.reset();
            setVisible(true);
            return;
    }
    if (!splash) return;
    splash->statusLabel()->setText(fromGbk(text));
    splash->progressBar()->setValue(percent);
}

void MainWindow::showMainWindow(WindowState state) {
    switch (state) {
        case WindowState::Hidden:
            hide();
            break;
        case WindowState::Shown:
            show();
            break;
        case WindowState::Restored:
            showNormal();
            raise();
            activateWindow();
            break;
    }
}

void MainWindow::showPage(const PageView& page) {
    bannerPictureLabel->setPixmap(
        renderPicture(bannerPicture(page.banner), QSize(695, 38), devicePixelRatioF()));
    qobject_cast<QLabel*>(controls.value(Control::ModeDescription))->setText(fromGbk(page.description));
    if (!page.address.empty()) {
        if (page.page == Page::Start) startPage->showAddress(fromGbk(page.address));
        if (page.page == Page::Help) helpPage->showAddress(fromGbk(page.address));
    }
    shownPage = page.page;
    pageTabs->setCurrentIndex(static_cast<int>(page.page));
    showPageOnBar();
}

void MainWindow::showPageOnBar() {
    drawnBar->select(barItemShowing(shownPage, shownMode));
}

void MainWindow::showMode(const ModeView& mode) {
    shownMode = mode.mode;
    collectPage->showMode(mode);
    showPageOnBar();
}

void MainWindow::showItemCount(std::size_t count) {
    collectPage->showItemCount(count);
}

void MainWindow::showPackagePath(const std::string& path) {
    collectPage->showPackagePath(path);
}

void MainWindow::showCommandState(const CommandState& state) {
    collectPage->showCommandState(state);
    refreshRunStatus();
}

void MainWindow::showSettings(const SettingsPageValues& values) {
    settingsPage->showValues(values);
}

void MainWindow::appendLog(const std::string& line) {
    collectPage->logView()->appendLine(fromGbk(line));
}

void MainWindow::showReport(const CompletionReport& report) {
    if (stopQuestionOpen) {
        // The run completed while the stop question was open: the answer would change nothing,
        // so the question goes (answered as "取消") and the report comes forward in its place.
        stopQuestionOpen = false;
        if (stopQuestionBox) stopQuestionBox->reject();
        if (app) app->model().log.append(toGbk(utf8("  采集已在回答之前完成，停止的询问已关闭")));
    }
    if (links.showCompletionReport) links.showCompletionReport(report);
}

void MainWindow::createMenuBarItems() {
    if (drawnBar->model().itemCount() > 0) return;
    const QSize side(128, 128);
    for (const WindowCommandEntry& entry : windowCommands()) {
        drawnBar->addItem(utf8(entry.barCaption), renderPicture(entry.picture, side));
    }
    drawnBar->addSeparator(5);
}

}  // namespace kopirel
