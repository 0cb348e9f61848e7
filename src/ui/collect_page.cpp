#include "ui/collect_page.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/kopirel_app.h"
#include "core/package_path.h"
#include "ui/item_list_model.h"
#include "ui/log_view.h"
#include "ui/qt_text.h"

namespace kopirel {
namespace {

QPushButton* button(const char* caption, Control role) {
    auto* b = new QPushButton(utf8(caption));
    b->setObjectName(controlName(role));
    return b;
}

QFrame* line() {
    auto* f = new QFrame;
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

// The buttons whose availability follows the run and the crawl.
constexpr std::pair<Control, Command> kCommandButtons[] = {
    {Control::AddButton, Command::Add},
    {Control::ImportButton, Command::Import},
    {Control::DeleteButton, Command::Delete},
    {Control::ClearButton, Command::Clear},
    {Control::GenerateButton, Command::Generate},
    {Control::PauseButton, Command::Pause},
    {Control::StopButton, Command::Stop},
    {Control::ChoosePathButton, Command::ChoosePath},
    {Control::ItemListView, Command::ItemList},
    {Control::UploadButton, Command::Upload},
    {Control::AuthorizeButton, Command::Authorize},
};

}  // namespace

CollectPage::CollectPage(QHash<Control, QWidget*>& registry) : controls(registry) {
    auto* addressLabel = new QLabel;
    addressLabel->setMinimumWidth(72);
    addressBox = new QLineEdit;
    addressBox->setObjectName(QStringLiteral("addressBox"));
    auto* add = button("添加到列表", Control::AddButton);
    auto* login = button("3", Control::LoginButton);
    login->setFixedWidth(32);
    login->setToolTip(utf8("登录淘宝（店铺采集列不出宝贝时登录一下即可）"));
    auto* saveLabel = new QLabel(utf8("保存路径："));
    auto* savePath = new QLineEdit;
    savePath->setObjectName(QStringLiteral("savePathBox"));
    savePath->setReadOnly(true);
    auto* choose = button("更改", Control::ChoosePathButton);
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
    connect(itemView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { requestListMenu(p); });

    auto* countCaption = new QLabel(utf8("宝贝数："));
    auto* count = new QLabel(QStringLiteral("0"));
    count->setObjectName(QStringLiteral("itemCount"));
    controls.insert(Control::ItemCountLabel, count);
    auto* del = button("删除", Control::DeleteButton);
    auto* clear = button("清空", Control::ClearButton);
    auto* import = button("导入列表", Control::ImportButton);
    auto* exportList = button("导出列表", Control::ExportButton);
    auto* generate = button("生成数据包", Control::GenerateButton);
    auto* pause = button("暂停", Control::PauseButton);
    auto* stop = button("停止", Control::StopButton);
    auto* upload = button("上传到店铺", Control::UploadButton);
    upload->setToolTip(utf8("把数据包上传到自己的店铺（需先授权店铺）"));
    auto* authorize = button("授权店铺", Control::AuthorizeButton);
    for (QPushButton* b : {generate, upload, pause, stop}) b->setMinimumHeight(30);
    const std::pair<Control, QWidget*> named[] = {
        {Control::DeleteButton, del},         {Control::ClearButton, clear},
        {Control::ImportButton, import},      {Control::ExportButton, exportList},
        {Control::GenerateButton, generate},  {Control::PauseButton, pause},
        {Control::StopButton, stop},          {Control::UploadButton, upload},
        {Control::AuthorizeButton, authorize}};
    for (const auto& [role, w] : named) controls.insert(role, w);

    // Two buttons a row beside the list, so the page fits a small screen.
    auto* side = new QGridLayout;
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(countCaption);
    countRow->addWidget(count, 1);
    side->addLayout(countRow, 0, 0, 1, 2);
    side->addWidget(del, 1, 0);
    side->addWidget(clear, 1, 1);
    side->addWidget(import, 2, 0);
    side->addWidget(exportList, 2, 1);
    side->addWidget(line(), 3, 0, 1, 2);
    side->addWidget(generate, 4, 0, 1, 2);
    side->addWidget(upload, 5, 0, 1, 2);
    side->addWidget(pause, 6, 0);
    side->addWidget(stop, 6, 1);
    side->addWidget(line(), 7, 0, 1, 2);
    side->addWidget(authorize, 8, 0, 1, 2);
    side->setRowStretch(9, 1);

    auto* listRow = new QHBoxLayout;
    listRow->addWidget(itemView, 1);
    listRow->addLayout(side);

    log = new LogView;
    log->setObjectName(QStringLiteral("logBox"));
    controls.insert(Control::LogBox, log);
    auto* logTabs = new QTabWidget;
    logTabs->addTab(log, utf8("操作记录"));
    logTabs->setMinimumHeight(110);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(listRow, 3);
    layout->addWidget(logTabs, 2);
    buildListMenu();
}

void CollectPage::buildListMenu() {
    itemMenu = new QMenu(utf8("列表菜单"), this);
    itemMenu->setObjectName(QStringLiteral("listMenu"));
    auto addEntry = [this](const char* caption, std::function<void(KopirelApp&)> command) {
        QAction* action = itemMenu->addAction(utf8(caption));
        connect(action, &QAction::triggered, this, [this, command = std::move(command)] {
            if (app) command(*app);
        });
    };
    addEntry("导出宝贝列表", [](KopirelApp& a) { a.lists().exportList(); });
    addEntry("用浏览器打开宝贝链接", [this](KopirelApp& a) { a.lists().openInBrowser(currentRow()); });
    addEntry("用电子表格打开宝贝列表", [](KopirelApp& a) { a.lists().openInSpreadsheet(); });
    itemMenu->addSeparator();
    addEntry("复制宝贝地址", [this](KopirelApp& a) { a.lists().copyAddress(currentRow()); });
    addEntry("复制宝贝名称", [this](KopirelApp& a) { a.lists().copyTitle(currentRow()); });
    addEntry("删除选中宝贝", [this](KopirelApp& a) { a.lists().deleteRows(selectedRows()); });
    itemMenu->addSeparator();
}

void CollectPage::bind(KopirelApp& application, Windows opened) {
    app = &application;
    windows = std::move(opened);
    itemModel = new ItemListModel(app->model().items, this);
    itemView->setModel(itemModel);
    // The address takes what the title, the price and the ID leave; the ID holds a long item id
    // whole, and a title or an address too long for its column shows whole as the tooltip.
    QHeaderView* header = itemView->header();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(40);
    const QFontMetrics metrics = itemView->fontMetrics();
    header->resizeSection(0, 260);
    header->resizeSection(1, metrics.horizontalAdvance(QStringLiteral("99999.99")) + 16);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    header->resizeSection(3, metrics.horizontalAdvance(QStringLiteral("8888888888888")) + 16);
    // A row a run finished shows as selected; the user's own selection never marks a row done,
    // so selecting rows during a run cannot make it remove them.
    connect(itemModel, &ItemListModel::doneMarkChanged, this, &CollectPage::showDoneMark);

    auto onClick = [this](Control role, std::function<void()> command) {
        connect(qobject_cast<QPushButton*>(controls.value(role)), &QPushButton::clicked, this,
                std::move(command));
    };
    onClick(Control::AddButton, [this] { app->addToList(toGbk(addressBox->text())); });
    onClick(Control::LoginButton, [this] {
        if (windows.openLoginWindow) windows.openLoginWindow();
    });
    onClick(Control::UploadButton, [this] {
        if (windows.uploadPackage) windows.uploadPackage();
    });
    onClick(Control::AuthorizeButton, [this] {
        if (shopAuthorized) {
            app->forgetShopAuthorization();
            showShopAuthorized(app->shopAuthorized(), fromGbk(app->shopNick()));
        } else if (windows.authorizeShop) {
            windows.authorizeShop();
        }
    });
    onClick(Control::ChoosePathButton, [this] { app->controller().choosePackagePath(); });
    onClick(Control::DeleteButton, [this] { app->lists().deleteRows(selectedRows()); });
    onClick(Control::ClearButton, [this] { app->lists().clearList(); });
    onClick(Control::ImportButton, [this] { app->lists().importList(); });
    onClick(Control::ExportButton, [this] { app->lists().exportList(); });
    onClick(Control::GenerateButton, [this] { app->startRun(); });
    onClick(Control::PauseButton, [this] { app->togglePause(); });
    onClick(Control::StopButton, [this] { app->stopRun(); });
}

void CollectPage::unbind() {
    if (itemModel) {
        itemView->setModel(nullptr);
        delete itemModel;
        itemModel = nullptr;
    }
    app = nullptr;
}

void CollectPage::showDoneMark(int row) {
    if (!app) return;
    const auto item = app->model().items.row(static_cast<std::size_t>(row));
    if (!item || !item->done) return;
    const QModelIndex index = itemModel->index(row, 0);
    itemView->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void CollectPage::showMode(const ModeView& mode) {
    qobject_cast<QLabel*>(controls.value(Control::AddressLabel))->setText(fromGbk(mode.addressLabel));
    addressBox->setPlaceholderText(fromGbk(mode.placeholder));
    if (mode.clearAddress) addressBox->clear();
}

void CollectPage::showItemCount(std::size_t count) {
    qobject_cast<QLabel*>(controls.value(Control::ItemCountLabel))->setText(QString::number(count));
}

void CollectPage::showPackagePath(const std::string& path) {
    // A path keeps characters GBK has no place for (GB18030 path text).
    const QString shown = path.empty() ? fromGbk(savePathHint()) : fromGbk(path);
    qobject_cast<QLineEdit*>(controls.value(Control::SavePathBox))->setText(shown);
}

void CollectPage::showCommandState(const CommandState& state) {
    commands = state;
    for (const auto& [role, command] : kCommandButtons)
        controls.value(role)->setEnabled(state.enabled(command));
    qobject_cast<QPushButton*>(controls.value(Control::PauseButton))
        ->setText(state.paused ? utf8("继续") : utf8("暂停"));
}

void CollectPage::showShopAuthorized(bool authorized, const QString& nick) {
    shopAuthorized = authorized;
    auto* authorize = qobject_cast<QPushButton*>(controls.value(Control::AuthorizeButton));
    authorize->setText(authorized ? utf8("取消授权") : utf8("授权店铺"));
    authorize->setToolTip(authorized ? utf8("已授权店铺：%1").arg(nick)
                                     : utf8("授权Kopirel上传到自己的店铺"));
}

std::vector<std::size_t> CollectPage::selectedRows() const {
    std::vector<std::size_t> rows;
    if (!itemView->selectionModel()) return rows;
    for (const QModelIndex& index : itemView->selectionModel()->selectedRows()) {
        rows.push_back(static_cast<std::size_t>(index.row()));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::optional<std::size_t> CollectPage::currentRow() const {
    const auto rows = selectedRows();
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

bool CollectPage::requestListMenu(const QPoint& position) {
    if (!commands.enabled(Command::ListMenu)) return false;
    itemMenu->popup(itemView->viewport()->mapToGlobal(position));
    return true;
}

}  // namespace kopirel
