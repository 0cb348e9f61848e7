#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QEventLoop>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "app/kopirel_app.h"
#include "ui/artwork.h"
#include "ui/exit_dialog.h"
#include "ui/item_list_model.h"
#include "ui/log_view.h"
#include "ui/menu_bar_widget.h"
#include "ui/qt_text.h"
#include "ui/seller_rules_panel.h"
#include "ui/splash_window.h"

namespace kopirel {
namespace {

const char* const kCaption = "Kopirel V3.32";

// The commands that change the list: off while a crawl reads pages.
constexpr Control kLockedWhileCollecting[] = {Control::AddButton,    Control::ImportButton, Control::ClearButton,
                                              Control::DeleteButton, Control::GenerateButton};

const char* const kIntroduction =
    "一、本软件能做什么\n"
    "批量复制淘宝、天猫店铺中的宝贝：标题、类目、价格、库存、运费、属性、销售属性、描述和图片，"
    "每秒可处理一到五个宝贝，生成淘宝助理可以直接导入的数据包。\n\n"
    "二、如何使用\n"
    "选择采集模式（单个、列表或店铺），输入宝贝、分类或店铺的网页地址，按“添加到列表”，"
    "再按“生成数据包”。右侧的页面和“使用帮助”有更详细的说明。\n\n"
    "三、使用条款\n"
    "复制的宝贝仅供学习研究使用；请勿侵犯他人的权益，并遵守淘宝网的各项规则。";

QString utf8(const char* text) { return QString::fromUtf8(text); }

QPushButton* button(const char* caption, const char* name) {
    auto* b = new QPushButton(utf8(caption));
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QFrame* line() {
    auto* f = new QFrame;
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

QString formatDuration(qint64 seconds) {
    if (seconds < 0) return QStringLiteral("--");
    const qint64 h = seconds / 3600, m = seconds % 3600 / 60, s = seconds % 60;
    if (h > 0) return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

}  // namespace

MainWindow::MainWindow(MainWindowOptions opts) : options(std::move(opts)) {
    if (!options.trayAvailable) options.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    setWindowTitle(utf8(kCaption));
    setWindowIcon(programIcon());
    move(50, 50);

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    menuBarStrip = new MenuBarWidget;
    layout->addWidget(menuBarStrip);
    auto* separator = new QFrame;
    separator->setFixedHeight(2);
    separator->setStyleSheet(QStringLiteral("background: #7a2f0e;"));
    layout->addWidget(separator);
    layout->addWidget(buildBanner());

    pageTabs = new QTabWidget;
    pageTabs->setObjectName(QStringLiteral("pages"));
    pageTabs->addTab(buildStartPage(), utf8("开始"));
    pageTabs->addTab(buildCollectPage(), utf8("采集"));
    pageTabs->addTab(buildSettingsPage(), utf8("配置"));
    pageTabs->addTab(buildHelpPage(), utf8("帮助"));
    auto* pageArea = new QWidget;
    auto* pageLayout = new QVBoxLayout(pageArea);
    pageLayout->setContentsMargins(4, 4, 4, 4);
    pageLayout->addWidget(pageTabs);
    layout->addWidget(pageArea, 1);
    controls.insert(Control::TabControl, pageTabs);
    buildSkinSliders(central);
    setCentralWidget(central);

    auto* version = new QLabel(utf8("版本号：V3.32"));
    version->setMinimumWidth(150);
    runStatus = new QLabel;
    runStatus->setObjectName(QStringLiteral("runStatus"));
    runProgress = new QProgressBar;
    runProgress->setObjectName(QStringLiteral("runProgress"));
    runProgress->setMaximumWidth(180);
    runProgress->setMaximumHeight(14);
    runProgress->setTextVisible(false);
    runProgress->hide();
    statusBar()->addWidget(version);
    statusBar()->addWidget(runStatus, 1);
    statusBar()->addPermanentWidget(runProgress);
    controls.insert(Control::StatusBar, version);
    controls.insert(Control::MainWindow, this);

    buildMenus();
    splash = std::make_unique<SplashWindow>();
    controls.insert(Control::SplashText, splash->statusLabel());
    controls.insert(Control::SplashProgress, splash->progressBar());

    runTimer.setInterval(500);
    connect(&runTimer, &QTimer::timeout, this, &MainWindow::refreshRunStatus);
    resize(760, 700);
}

MainWindow::~MainWindow() { unbind(); }

QWidget* MainWindow::buildBanner() {
    auto* banner = new QWidget;
    banner->setObjectName(QStringLiteral("banner"));
    banner->setFixedHeight(38);
    // The banner keeps its own colours whatever the skin does.
    banner->setStyleSheet(QStringLiteral("#banner { background: #fbf3ee; } QLabel { color: #3b1d0e; background: transparent; }"));
    bannerPictureLabel = new QLabel(banner);
    bannerPictureLabel->setGeometry(0, 0, 695, 38);
    auto* description = new QLabel(banner);
    description->setObjectName(QStringLiteral("modeDescription"));
    description->setGeometry(160, 10, 560, 24);
    controls.insert(Control::ModeDescription, description);
    return banner;
}

QWidget* MainWindow::makeBrowserBox(Control control) {
    QWidget* box = nullptr;
    if (options.webViews) {
        box = new QWebEngineView;
    } else {
        auto* label = new QLabel;
        label->setAlignment(Qt::AlignCenter);
        box = label;
    }
    box->setObjectName(QString::fromLatin1(controlName(control)));
    controls.insert(control, box);
    return box;
}

QWidget* MainWindow::buildStartPage() {
    auto* page = new QWidget;
    auto* intro = new QPlainTextEdit(utf8(kIntroduction));
    intro->setReadOnly(true);
    intro->setObjectName(QStringLiteral("introText"));
    controls.insert(Control::IntroText, intro);
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(intro, 3);
    layout->addWidget(makeBrowserBox(Control::StartBrowser), 4);
    return page;
}

QWidget* MainWindow::buildCollectPage() {
    auto* page = new QWidget;
    auto* addressLabel = new QLabel;
    addressLabel->setMinimumWidth(72);
    auto* addressBox = new QLineEdit;
    addressBox->setObjectName(QStringLiteral("addressBox"));
    addressBox->installEventFilter(this);
    auto* add = button("添加到列表", "addButton");
    auto* login = button("3", "loginButton");
    login->setFixedWidth(32);
    login->setToolTip(utf8("登录淘宝（店铺采集列不出宝贝时登录一下即可）"));
    auto* saveLabel = new QLabel(utf8("保存路径："));
    auto* savePath = new QLineEdit;
    savePath->setObjectName(QStringLiteral("savePathBox"));
    savePath->setReadOnly(true);
    auto* choose = button("更改", "choosePathButton");
    controls.insert(Control::AddressLabel, addressLabel);
    controls.insert(Control::AddressBox, addressBox);
    controls.insert(Control::AddButton, add);
    controls.insert(Control::LoginButton, login);
    controls.insert(Control::SavePathBox, savePath);
    controls.insert(Control::ChoosePathButton, choose);

    auto* top = new QGridLayout;
    top->addWidget(addressLabel, 0, 0);
    top->addWidget(addressBox, 0, 1);
    top->addWidget(add, 0, 2);
    top->addWidget(login, 0, 3);
    top->addWidget(saveLabel, 1, 0);
    top->addWidget(savePath, 1, 1);
    top->addWidget(choose, 1, 2);
    top->setColumnStretch(1, 1);

    itemView = new QTreeView;
    itemView->setObjectName(QStringLiteral("itemListView"));
    itemView->setRootIsDecorated(false);
    itemView->setUniformRowHeights(true);
    itemView->setAlternatingRowColors(true);
    itemView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    itemView->setSelectionBehavior(QAbstractItemView::SelectRows);
    itemView->setContextMenuPolicy(Qt::CustomContextMenu);
    itemView->setAllColumnsShowFocus(true);
    controls.insert(Control::ItemListView, itemView);
    connect(itemView, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { requestListMenu(p); });

    auto* countCaption = new QLabel(utf8("宝贝数："));
    auto* count = new QLabel(QStringLiteral("0"));
    count->setObjectName(QStringLiteral("itemCount"));
    controls.insert(Control::ItemCountLabel, count);
    auto* del = button("删除", "deleteButton");
    auto* clear = button("清空", "clearButton");
    auto* import = button("导入列表", "importButton");
    auto* exportList = button("导出列表", "exportButton");
    auto* generate = button("生成数据包", "generateButton");
    auto* pause = button("暂停", "pauseButton");
    auto* stop = button("停止", "stopButton");
    generate->setMinimumHeight(30);
    pause->setMinimumHeight(30);
    stop->setMinimumHeight(30);
    controls.insert(Control::DeleteButton, del);
    controls.insert(Control::ClearButton, clear);
    controls.insert(Control::ImportButton, import);
    controls.insert(Control::ExportButton, exportList);
    controls.insert(Control::GenerateButton, generate);
    controls.insert(Control::PauseButton, pause);
    controls.insert(Control::StopButton, stop);

    auto* side = new QVBoxLayout;
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(countCaption);
    countRow->addWidget(count, 1);
    side->addLayout(countRow);
    for (QPushButton* b : {del, clear, import, exportList}) side->addWidget(b);
    side->addWidget(line());
    for (QPushButton* b : {generate, pause, stop}) side->addWidget(b);
    side->addStretch();

    auto* listRow = new QHBoxLayout;
    listRow->addWidget(itemView, 1);
    listRow->addLayout(side);

    log = new LogView;
    log->setObjectName(QStringLiteral("logBox"));
    controls.insert(Control::LogBox, log);
    auto* logTabs = new QTabWidget;
    logTabs->addTab(log, utf8("操作记录"));
    logTabs->setMinimumHeight(136);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addLayout(listRow, 3);
    layout->addWidget(logTabs, 2);
    return page;
}

QWidget* MainWindow::buildSettingsPage() {
    auto* page = new QWidget;
    auto* download = new QCheckBox(utf8("下载描述图片"));
    auto* taobaoOnly = new QCheckBox(utf8("只下载淘宝空间图片"));
    auto* taobaoNote = new QLabel(utf8("（只有“下载描述图片”选择时才有效）"));
    auto* failPolicy = new QComboBox;
    failPolicy->addItems({utf8("保持不变"), utf8("删除图片"), utf8("重新下载 仍失败删除")});
    failPolicy->setCurrentIndex(-1);
    failPolicy->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* leave = new QRadioButton(utf8("不处理描述中的超链接"));
    auto* remove = new QRadioButton(utf8("自动去除描述中超链接"));
    auto* replace = new QRadioButton(utf8("将描述中超链接替换为："));
    auto* replacement = new QLineEdit;
    auto* customProps = new QCheckBox(utf8("采集自定义销售属性（默认不勾选）"));
    auto* removeProps = new QCheckBox(utf8("去除销售属性（默认不勾选，适用于天猫部分化妆品采集上传到C店的情况）"));
    auto* layout4 = new QRadioButton(utf8("生成淘宝助理4.X数据"));
    auto* layout5 = new QRadioButton(utf8("生成淘宝助理5.X数据"));
    auto* save = button("保存配置", "saveSettingsButton");
    // Each group of radio buttons is exclusive on its own.
    auto* linkGroup = new QButtonGroup(page);
    for (QRadioButton* r : {leave, remove, replace}) linkGroup->addButton(r);
    auto* layoutGroup = new QButtonGroup(page);
    layoutGroup->addButton(layout4);
    layoutGroup->addButton(layout5);

    const std::pair<Control, QWidget*> named[] = {
        {Control::DownloadDescPicturesBox, download}, {Control::TaobaoSpaceOnlyBox, taobaoOnly},
        {Control::FailPolicyCombo, failPolicy},       {Control::LinkLeaveRadio, leave},
        {Control::LinkRemoveRadio, remove},           {Control::LinkReplaceRadio, replace},
        {Control::LinkReplacementBox, replacement},   {Control::CustomSalePropsBox, customProps},
        {Control::RemoveSalePropsBox, removeProps},   {Control::Layout4xRadio, layout4},
        {Control::Layout5xRadio, layout5},            {Control::SaveSettingsButton, save}};
    for (const auto& [control, widget] : named) {
        widget->setObjectName(QString::fromLatin1(controlName(control)));
        controls.insert(control, widget);
    }

    auto* pictures = new QGroupBox(utf8("宝贝图片选项"));
    auto* pictureGrid = new QGridLayout(pictures);
    pictureGrid->addWidget(download, 0, 0);
    pictureGrid->addWidget(taobaoOnly, 0, 1);
    pictureGrid->addWidget(taobaoNote, 0, 2);
    pictureGrid->addWidget(new QLabel(utf8("描述图片下载失败处理方式：")), 1, 0);
    pictureGrid->addWidget(failPolicy, 1, 1);
    pictureGrid->addWidget(new QLabel(utf8("（建议选择带删除的选项）")), 1, 2);
    pictureGrid->setColumnStretch(2, 1);

    auto* links = new QGroupBox(utf8("去除超链选项"));
    auto* linkGrid = new QGridLayout(links);
    linkGrid->addWidget(leave, 0, 0);
    linkGrid->addWidget(remove, 1, 0);
    linkGrid->addWidget(replace, 2, 0);
    linkGrid->addWidget(replacement, 2, 1);
    linkGrid->setColumnStretch(1, 1);

    auto* special = new QGroupBox(utf8("特殊选项"));
    auto* specialLayout = new QVBoxLayout(special);
    specialLayout->addWidget(customProps);
    specialLayout->addWidget(removeProps);

    auto* output = new QGroupBox(utf8("生成选项"));
    auto* outputLayout = new QHBoxLayout(output);
    outputLayout->addWidget(layout4);
    outputLayout->addWidget(layout5);
    outputLayout->addStretch();

    auto* inner = new QWidget;
    auto* innerLayout = new QVBoxLayout(inner);
    for (QGroupBox* group : {pictures, links, special, output}) innerLayout->addWidget(group);
    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch();
    saveRow->addWidget(save);
    innerLayout->addLayout(saveRow);
    innerLayout->addStretch();
    auto* tabs = new QTabWidget;
    tabs->addTab(inner, utf8("宝贝采集设置"));
    tabs->addTab(new SellerRulesPanel, utf8("卖家规则"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(tabs);
    return page;
}

QWidget* MainWindow::buildHelpPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeBrowserBox(Control::HelpBrowser));
    return page;
}

void MainWindow::buildMenus() {
    windowMenu = menuBar()->addMenu(utf8("功能菜单"));
    windowMenu->setObjectName(QStringLiteral("functionMenu"));
    static const char* const kEntries[] = {"开始页面", "单个采集", "列表采集", "店铺采集", "下载配置", "帮助", "退出"};
    for (int item = 1; item <= 7; ++item) {
        QAction* action = windowMenu->addAction(utf8(kEntries[item - 1]));
        connect(action, &QAction::triggered, this, [this, item] { runMenuCommand(item); });
    }

    itemMenu = new QMenu(utf8("列表菜单"), this);
    itemMenu->setObjectName(QStringLiteral("listMenu"));
    auto addEntry = [this](const char* caption, std::function<void(KopirelApp&)> command) {
        QAction* action = itemMenu->addAction(utf8(caption));
        connect(action, &QAction::triggered, this, [this, command = std::move(command)] {
            if (app) command(*app);
        });
    };
    addEntry("导出宝贝列表", [](KopirelApp& a) { a.lists().exportList(); });
    addEntry("用浏览器打开宝贝链接", [](KopirelApp& a) { a.lists().openInBrowser(); });
    addEntry("用电子表格打开宝贝列表", [](KopirelApp& a) { a.lists().openInSpreadsheet(); });
    itemMenu->addSeparator();
    addEntry("复制宝贝地址", [](KopirelApp& a) { a.lists().copyAddress(); });
    addEntry("复制宝贝名称", [](KopirelApp& a) { a.lists().copyTitle(); });
    addEntry("删除选中宝贝", [](KopirelApp& a) { a.lists().deleteSelected(); });
    itemMenu->addSeparator();

    systemMenu = new QMenu(utf8("系统菜单"), this);
    systemMenu->setObjectName(QStringLiteral("trayMenu"));
    connect(systemMenu->addAction(utf8("退出程序")), &QAction::triggered, this, [this] {
        if (app) app->controller().requestExit();
    });
}

void MainWindow::buildSkinSliders(QWidget* host) {
    // Outside the visible area, as the adjustment sliders have always been: they keep the
    // adjustment reachable for keyboard users and the tests without cluttering the window.
    const int offsets[] = {SkinSliders::kHueOffset, SkinSliders::kPercentOffset, SkinSliders::kPercentOffset};
    for (int i = 0; i < 3; ++i) {
        auto* slider = new QSlider(Qt::Horizontal, host);
        slider->setObjectName(QStringLiteral("skinSlider%1").arg(i + 1));
        slider->setRange(offsets[i] - (i == 0 ? 180 : 100), offsets[i] + (i == 0 ? 180 : 100));
        slider->setValue(offsets[i]);
        slider->setGeometry(2000, 88 + 25 * i, 125, 20);
        connect(slider, &QSlider::sliderReleased, this, [this, i, slider] {
            applySkin(skinSliders.release(i + 1, slider->value()));
        });
        sliders[i] = slider;
    }
}

QSlider* MainWindow::skinSlider(int number) const { return number >= 1 && number <= 3 ? sliders[number - 1] : nullptr; }

void MainWindow::applySkin(const SkinAdjustment& adjustment) {
    skin = adjustment;
    QApplication::setPalette(skinPalette(adjustment));
    setStyleSheet(skinStyleSheet(adjustment));
}

void MainWindow::runMenuCommand(int item) {
    if (!app) return;
    AppController& c = app->controller();
    switch (item) {
        case 1: c.showStartPage(); break;
        case 2: c.selectMode(CollectMode::SingleItem); break;
        case 3: c.selectMode(CollectMode::Category); break;
        case 4: c.selectMode(CollectMode::Store); break;
        case 5: c.showSettingsPage(); break;
        case 6: c.showHelpPage(); break;
        case 7: c.requestExit(); break;
        default: break;
    }
}

void MainWindow::bind(KopirelApp& application, std::function<void()> openLoginWindow) {
    app = &application;
    openLogin = std::move(openLoginWindow);
    itemModel = new ItemListModel(app->model().items, this);
    itemView->setModel(itemModel);
    itemView->header()->resizeSection(0, 360);
    itemView->header()->resizeSection(1, 80);
    itemView->header()->resizeSection(2, 60);

    // The done marks are the list's selection: the user's selection marks rows, and a mark set by
    // the engine (a finished item) shows as selected. A mark is always read back from the list, so
    // a late notification can never select a row the list does not mark.
    connect(itemView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                if (!app || itemModel->signalsBlocked() || itemModel->changingRows()) return;
                QSignalBlocker block(itemModel);
                for (const QItemSelectionRange& range : deselected) {
                    if (!range.isValid()) continue;
                    for (int row = range.top(); row <= range.bottom(); ++row) {
                        app->model().items.markDone(static_cast<std::size_t>(row), false);
                    }
                }
                for (const QItemSelectionRange& range : selected) {
                    if (!range.isValid()) continue;
                    for (int row = range.top(); row <= range.bottom(); ++row) {
                        app->model().items.markDone(static_cast<std::size_t>(row), true);
                    }
                }
            });
    connect(itemModel, &ItemListModel::doneMarkChanged, this, [this](int row) {
        const auto item = app->model().items.row(static_cast<std::size_t>(row));
        if (!item) return;
        QItemSelectionModel* selection = itemView->selectionModel();
        const QModelIndex index = itemModel->index(row, 0);
        if (selection->isSelected(index) == item->done) return;
        QSignalBlocker block(itemModel);
        selection->select(index, (item->done ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                     QItemSelectionModel::Rows);
    });

    auto connectButton = [this](Control control, std::function<void()> command) {
        auto* b = qobject_cast<QPushButton*>(controls.value(control));
        connect(b, &QPushButton::clicked, this, std::move(command));
    };
    AppController& c = app->controller();
    ListCommands& lists = app->lists();
    connectButton(Control::AddButton, [this] {
        setCollecting(true);
        app->addToList();
        setCollecting(false);
    });
    connectButton(Control::LoginButton, [this] {
        if (openLogin) openLogin();
    });
    connectButton(Control::ChoosePathButton, [&c] { c.choosePackagePath(); });
    connectButton(Control::DeleteButton, [&lists] { lists.deleteSelected(); });
    connectButton(Control::ClearButton, [&lists] { lists.clearList(); });
    connectButton(Control::ImportButton, [&lists] { lists.importList(); });
    connectButton(Control::ExportButton, [&lists] { lists.exportList(); });
    connectButton(Control::GenerateButton, [this] {
        app->startRun();
        refreshRunStatus();
    });
    connectButton(Control::PauseButton, [this] { app->togglePause(); });
    connectButton(Control::StopButton, [this] { app->stopRun(); });
    connectButton(Control::SaveSettingsButton, [this] { app->saveSettings(); });
    findChild<SellerRulesPanel*>()->bind(app->settings().sellerRules(), [this] { app->saveSettings(); });

    // The settings page writes every change the user makes into the settings.
    Settings& s = app->settings();
    auto onToggle = [this](Control control, std::function<void(bool)> set) {
        connect(qobject_cast<QAbstractButton*>(controls.value(control)), &QAbstractButton::toggled, this,
                std::move(set));
    };
    onToggle(Control::DownloadDescPicturesBox, [&s](bool on) { s.setDownloadDescPictures(on); });
    onToggle(Control::TaobaoSpaceOnlyBox, [&s](bool on) { s.setTaobaoSpaceOnly(on); });
    onToggle(Control::LinkLeaveRadio, [&s](bool on) { if (on) s.setDescLinkPolicy(1); });
    onToggle(Control::LinkRemoveRadio, [&s](bool on) { if (on) s.setDescLinkPolicy(2); });
    onToggle(Control::LinkReplaceRadio, [&s](bool on) { if (on) s.setDescLinkPolicy(3); });
    onToggle(Control::CustomSalePropsBox, [&s](bool on) { s.setCollectCustomSaleProps(on); });
    onToggle(Control::RemoveSalePropsBox, [&s](bool on) { s.setRemoveSaleProps(on); });
    onToggle(Control::Layout4xRadio, [&s](bool on) { s.setLayout4xChosen(on); });
    connect(qobject_cast<QComboBox*>(controls.value(Control::FailPolicyCombo)), &QComboBox::currentIndexChanged, this,
            [&s](int index) { s.setFailPolicyChoice(index + 1); });
    connect(qobject_cast<QLineEdit*>(controls.value(Control::LinkReplacementBox)), &QLineEdit::textChanged, this,
            [&s](const QString& text) { s.setDescLinkReplacement(toGbk(text)); });

    menuBarStrip->setClickHandler([this](int item) { runMenuCommand(item); });
    runTimer.start();
}

void MainWindow::unbind() {
    runTimer.stop();
    if (itemModel) {
        itemView->setModel(nullptr);
        delete itemModel;
        itemModel = nullptr;
    }
    menuBarStrip->setClickHandler({});
    findChild<SellerRulesPanel*>()->unbind();
    app = nullptr;
}

void MainWindow::setCollecting(bool on) {
    collectingNow = on;
    for (Control control : kLockedWhileCollecting) applyEnabled(control);
    if (on) {
        runStatus->setText(utf8("正在添加到列表…"));
    } else {
        refreshRunStatus();
    }
}

void MainWindow::applyEnabled(Control control) {
    QWidget* widget = controls.value(control);
    if (!widget) return;
    bool enabled = engineEnabled.value(control, true);
    if (collectingNow) {
        for (Control locked : kLockedWhileCollecting) {
            if (locked == control) enabled = false;
        }
    }
    widget->setEnabled(enabled);
}

bool MainWindow::requestListMenu(const QPoint& position) {
    if (!itemView->isEnabled() || collectingNow) return false;
    itemMenu->popup(itemView->viewport()->mapToGlobal(position));
    return true;
}

void MainWindow::refreshRunStatus() {
    if (!app) return;
    if (collectingNow) {
        const CrawlState& crawl = app->collector().crawlState();
        if (crawl.lastPage > 0 && crawl.pagesRead > 0) {
            runStatus->setText(utf8("正在读取宝贝列表：第 %1 / %2 页").arg(crawl.pagesRead).arg(crawl.lastPage));
        }
        return;
    }
    if (!app->runActive()) {
        runStartedMs.reset();
        runProgress->hide();
        runStatus->clear();
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!runStartedMs) runStartedMs = now;
    const RunState& run = app->model().run;
    const int total = run.totalItems();
    const int finished = std::min(run.finishedItems(), total);
    const double seconds = (now - *runStartedMs) / 1000.0;
    const double rate = seconds > 0.5 ? finished / seconds : 0.0;
    const qint64 left = rate > 0 ? static_cast<qint64>((total - finished) / rate + 0.5) : -1;
    runStatus->setText(utf8("已下载 %1 / %2 个宝贝　%3 个/秒　剩余约 %4")
                           .arg(finished)
                           .arg(total)
                           .arg(rate, 0, 'f', 1)
                           .arg(formatDuration(left)));
    runProgress->setRange(0, std::max(total, 1));
    runProgress->setValue(finished);
    runProgress->show();
}

// ---------------------------------------------------------------------------------------------
// Display

void MainWindow::setText(Control control, const std::string& text) {
    QWidget* widget = controls.value(control);
    const QString value = fromGbk(text);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(value);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(value);
    } else if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
        b->setText(value);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        plain->setPlainText(value);
    } else if (control == Control::MainWindow) {
        setWindowTitle(value);
    }
}

std::string MainWindow::text(Control control) const {
    QWidget* widget = controls.value(control);
    // The save-path box holds a path: it keeps characters GBK has no place for.
    if (control == Control::SavePathBox) return toPathText(qobject_cast<QLineEdit*>(widget)->text());
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return toGbk(edit->text());
    if (auto* label = qobject_cast<QLabel*>(widget)) return toGbk(label->text());
    if (auto* b = qobject_cast<QAbstractButton*>(widget)) return toGbk(b->text());
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) return toGbk(plain->toPlainText());
    if (control == Control::MainWindow) return toGbk(windowTitle());
    return {};
}

void MainWindow::setEnabled(Control control, bool enabled) {
    engineEnabled.insert(control, enabled);
    applyEnabled(control);
    if (control == Control::GenerateButton) refreshRunStatus();
}

void MainWindow::setChecked(Control control, bool checked) {
    if (auto* b = qobject_cast<QAbstractButton*>(controls.value(control))) b->setChecked(checked);
}

void MainWindow::setCurrentIndex(Control control, int index) {
    if (auto* combo = qobject_cast<QComboBox*>(controls.value(control))) combo->setCurrentIndex(index);
}

void MainWindow::setProgress(Control control, int value) {
    if (auto* bar = qobject_cast<QProgressBar*>(controls.value(control))) bar->setValue(value);
}

void MainWindow::setHeight(Control control, int height) {
    // The pages lay themselves out; only the window takes the height start-up gives it, plus the
    // window menu and the status bar this platform adds.
    if (control == Control::MainWindow) resize(width(), height + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
}

void MainWindow::setBrowserAddress(Control control, const std::string& address) {
    const QString text = fromGbk(address);
    const QUrl url = text.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(text) : QUrl(text);
    QWidget* widget = controls.value(control);
    if (auto* view = qobject_cast<QWebEngineView*>(widget)) {
        view->setUrl(url);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(url.toString());
    }
}

void MainWindow::showPage(Page page) { pageTabs->setCurrentIndex(static_cast<int>(page)); }

void MainWindow::setBanner(BannerPicture picture) {
    bannerPictureLabel->setPixmap(renderPicture(kopirel::bannerPicture(picture), QSize(695, 38), devicePixelRatioF()));
}

void MainWindow::setWindowVisible(Window window, bool visible) {
    if (window == Window::Splash) {
        if (!splash) return;
        splash->setVisible(visible);
        if (!visible) {
            controls.remove(Control::SplashText);
            controls.remove(Control::SplashProgress);
            splash.reset();
        }
        return;
    }
    setVisible(visible);
}

void MainWindow::restoreWindow(Window window) {
    if (window != Window::Main) return;
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::performWindowStep(WindowStep step) {
    switch (step) {
        case WindowStep::ApplySkin: applySkin(kStartUpSkinAdjustment); break;
        case WindowStep::ExcludeBannerFromSkin: break;  // the banner and the bar paint their own colours
        case WindowStep::CreateMenuBar: createMenuBarItems(); break;
        case WindowStep::CreateTrayIcon: createTrayIcon(); break;
        case WindowStep::HideTabHeaders: pageTabs->tabBar()->hide(); break;
    }
}

void MainWindow::createMenuBarItems() {
    if (menuBarStrip->model().itemCount() > 0) return;
    static const char* const kItems[] = {"开始页面", "单个采集", "列表采集", "店铺采集", "下载配置", "使用帮助", "退出系统"};
    const QSize side(128, 128);
    for (int item = 1; item <= 7; ++item) {
        menuBarStrip->addItem(utf8(kItems[item - 1]), renderPicture(menuBarPicture(item), side));
    }
    menuBarStrip->addSeparator(5);
}

void MainWindow::createTrayIcon() {
    if (tray || !options.trayAvailable()) return;
    tray = new QSystemTrayIcon(programIcon(), this);
    tray->setToolTip(windowTitle());
    tray->setContextMenu(systemMenu);
    connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick && app) app->controller().restoreMainWindow();
    });
    tray->show();
}

void MainWindow::repaintMenuBar(bool) { menuBarStrip->repaintAll(); }

void MainWindow::processPendingEvents() { QCoreApplication::processEvents(); }

void MainWindow::waitMilliseconds(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

MessageAnswer MainWindow::messageBox(const std::string& title, const std::string& text, MessageButtons buttons,
                                     MessageIcon icon) {
    const QString caption = title.empty() ? utf8("信息：") : fromGbk(title);
    const QString body = fromGbk(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (messageHook) return messageHook(caption, body, buttons);
    QMessageBox box(QMessageBox::NoIcon, caption, body);
    switch (icon) {
        case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
        case MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
        case MessageIcon::Warning: box.setIcon(QMessageBox::Warning); break;
        case MessageIcon::None: break;
    }
    // Buttons with Chinese captions, each standing for its answer.
    std::vector<std::pair<QAbstractButton*, MessageAnswer>> answers;
    auto add = [&](const char* caption, QMessageBox::ButtonRole role, MessageAnswer answer) {
        answers.emplace_back(box.addButton(utf8(caption), role), answer);
    };
    switch (buttons) {
        case MessageButtons::Ok: add("确定", QMessageBox::AcceptRole, MessageAnswer::Ok); break;
        case MessageButtons::OkCancel:
            add("确定", QMessageBox::AcceptRole, MessageAnswer::Ok);
            add("取消", QMessageBox::RejectRole, MessageAnswer::Cancel);
            break;
        case MessageButtons::YesNo:
            add("是", QMessageBox::YesRole, MessageAnswer::Yes);
            add("否", QMessageBox::NoRole, MessageAnswer::No);
            break;
        case MessageButtons::YesNoCancel:
            add("是", QMessageBox::YesRole, MessageAnswer::Yes);
            add("否", QMessageBox::NoRole, MessageAnswer::No);
            add("取消", QMessageBox::RejectRole, MessageAnswer::Cancel);
            break;
    }
    box.exec();
    for (const auto& [button, answer] : answers) {
        if (box.clickedButton() == button) return answer;
    }
    // Closing the box without a button.
    return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

QString MainWindow::chooseFile(bool save, const std::string& filter) {
    // "逗号分隔符文件(*.csv)|*.csv": the part before "|" is what the dialog shows.
    QString shown = fromGbk(filter);
    shown = shown.left(shown.indexOf(QLatin1Char('|')));
    if (fileHook) return fileHook(save, shown);
    return save ? QFileDialog::getSaveFileName(nullptr, QString(), QString(), shown)
                : QFileDialog::getOpenFileName(nullptr, QString(), QString(), shown);
}

std::string MainWindow::chooseSaveFile(const std::string& filter, const std::string&) {
    const std::string path = toPathText(chooseFile(true, filter));
    // The save dialog has asked before it returned a file that exists, so a run may replace it.
    if (app && !path.empty()) app->model().run.allowPackageOverwrite(path);
    return path;
}

std::string MainWindow::chooseOpenFile(const std::string& filter, const std::string&) {
    return toPathText(chooseFile(false, filter));
}

void MainWindow::openExitDialog() {
    if (exitBox) return;
    ExitDialog dialog(
        [this] {
            if (app && app->confirmExit()) closeExitDialog();
        },
        [this] {
            if (app) app->controller().cancelExit();
        },
        this);
    exitBox = &dialog;
    dialog.exec();
    exitBox = nullptr;
}

void MainWindow::closeExitDialog() {
    if (exitBox) exitBox->done(QDialog::Rejected);
}

void MainWindow::appendLog(const std::string& line) { log->appendLine(fromGbk(line)); }

// ---------------------------------------------------------------------------------------------
// Window events

void MainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (!app) return;
    if (tray) {
        app->controller().closeMainWindow();
    } else {
        // Without a notification area a hidden window could never come back.
        showMinimized();
    }
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && app) {
        if (isActiveWindow()) {
            app->controller().windowActivated();
        } else {
            app->controller().windowDeactivated();
        }
    }
    QMainWindow::changeEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (app && watched == controls.value(Control::AddressBox)) {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            app->controller().addressBoxPressed();
        } else if (event->type() == QEvent::FocusOut) {
            app->controller().addressBoxLeft();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace kopirel
