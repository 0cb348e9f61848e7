#include "ui/settings_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include "app/kopirel_app.h"
#include "ui/qt_text.h"
#include "ui/seller_rules_panel.h"

namespace kopirel {
namespace {

template <typename T>
T* widget(const QHash<Control, QWidget*>& controls, Control control) {
    return qobject_cast<T*>(controls.value(control));
}

// The entries of the failure-policy box, in their order.
constexpr FailPolicy kFailPolicyEntries[] = {FailPolicy::Keep, FailPolicy::Delete, FailPolicy::Retry};

QScrollArea* scrolling(QWidget* content) {
    auto* area = new QScrollArea;
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return area;
}

}  // namespace

SettingsPage::SettingsPage(QHash<Control, QWidget*>& registry) : controls(registry) {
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
    auto* removeProps =
        new QCheckBox(utf8("去除销售属性（默认不勾选，适用于天猫部分化妆品采集上传到C店的情况）"));
    auto* layout4 = new QRadioButton(utf8("生成淘宝助理4.X数据"));
    auto* layout5 = new QRadioButton(utf8("生成淘宝助理5.X数据"));
    auto* uploadApp = new QComboBox;
    uploadApp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* instock = new QRadioButton(utf8("放入仓库"));
    auto* onsale = new QRadioButton(utf8("立即上架"));
    auto* oldInterface = new QCheckBox(utf8("旧版接口（taobao.item.add）"));
    oldInterface->setToolTip(
        utf8("平台已停用 taobao.item.add，新建的应用只能用现在的发布接口；只有还保留旧接口的应用才勾选"));
    auto* save = new QPushButton(utf8("保存配置"));
    // Each group of radio buttons is exclusive on its own.
    auto* linkGroup = new QButtonGroup(this);
    for (QRadioButton* r : {leave, remove, replace}) linkGroup->addButton(r);
    auto* layoutGroup = new QButtonGroup(this);
    layoutGroup->addButton(layout4);
    layoutGroup->addButton(layout5);
    auto* approveGroup = new QButtonGroup(this);
    approveGroup->addButton(instock);
    approveGroup->addButton(onsale);

    const std::pair<Control, QWidget*> named[] = {{Control::DownloadDescPicturesBox, download},
                                                  {Control::TaobaoSpaceOnlyBox, taobaoOnly},
                                                  {Control::FailPolicyCombo, failPolicy},
                                                  {Control::LinkLeaveRadio, leave},
                                                  {Control::LinkRemoveRadio, remove},
                                                  {Control::LinkReplaceRadio, replace},
                                                  {Control::LinkReplacementBox, replacement},
                                                  {Control::CustomSalePropsBox, customProps},
                                                  {Control::RemoveSalePropsBox, removeProps},
                                                  {Control::Layout4xRadio, layout4},
                                                  {Control::Layout5xRadio, layout5},
                                                  {Control::UploadAppCombo, uploadApp},
                                                  {Control::ApproveInstockRadio, instock},
                                                  {Control::ApproveOnsaleRadio, onsale},
                                                  {Control::OldInterfaceBox, oldInterface},
                                                  {Control::SaveSettingsButton, save}};
    for (const auto& [control, w] : named) {
        w->setObjectName(controlName(control));
        controls.insert(control, w);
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

    auto* upload = new QGroupBox(utf8("上传到店铺选项"));
    auto* uploadGrid = new QGridLayout(upload);
    uploadGrid->addWidget(new QLabel(utf8("上传使用的应用：")), 0, 0);
    uploadGrid->addWidget(uploadApp, 0, 1, 1, 2);
    uploadGrid->addWidget(new QLabel(utf8("（更换应用后需要重新授权店铺）")), 0, 3);
    uploadGrid->addWidget(new QLabel(utf8("上传的宝贝：")), 1, 0);
    uploadGrid->addWidget(instock, 1, 1);
    uploadGrid->addWidget(onsale, 1, 2);
    uploadGrid->addWidget(oldInterface, 2, 1, 1, 3);
    uploadGrid->setColumnStretch(3, 1);

    auto* inner = new QWidget;
    auto* innerLayout = new QVBoxLayout(inner);
    for (QGroupBox* group : {pictures, links, special, output, upload}) innerLayout->addWidget(group);
    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch();
    saveRow->addWidget(save);
    innerLayout->addLayout(saveRow);
    innerLayout->addStretch();
    rules = new SellerRulesPanel;
    auto* tabs = new QTabWidget;
    // Both tabs scroll, so the window fits a small screen and every field stays reachable.
    tabs->addTab(scrolling(inner), utf8("宝贝采集设置"));
    tabs->addTab(scrolling(rules), utf8("卖家规则"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);

    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             download, taobaoOnly, leave, remove, replace, customProps, removeProps, layout4, layout5,
             instock, onsale, oldInterface}) {
        connect(b, &QAbstractButton::toggled, this, &SettingsPage::changed);
    }
    connect(uploadApp, &QComboBox::currentIndexChanged, this, [this] {
        changed();
        if (!showing) emit uploadAppChanged();
    });
    connect(failPolicy, &QComboBox::currentIndexChanged, this, &SettingsPage::changed);
    connect(replacement, &QLineEdit::textChanged, this, &SettingsPage::changed);
    connect(save, &QPushButton::clicked, this, &SettingsPage::save);
}

void SettingsPage::bind(KopirelApp& application, std::function<void(const QString&)> refuse) {
    app = &application;
    refusal = std::move(refuse);
    rules->bind(app->settings().sellerRules(), [this] { save(); });
}

void SettingsPage::save() {
    if (!app) return;
    if (const QString field = rules->invalidField(); !field.isEmpty()) {
        if (refusal) refusal(utf8("卖家规则中的“%1”输入有误，配置未保存，请修改后再保存！").arg(field));
        return;
    }
    app->saveSettings();
}

void SettingsPage::unbind() {
    rules->unbind();
    app = nullptr;
}

void SettingsPage::showValues(const SettingsPageValues& values) {
    showing = true;
    auto check = [this](Control control, bool on) {
        widget<QAbstractButton>(controls, control)->setChecked(on);
    };
    check(Control::DownloadDescPicturesBox, values.downloadDescPictures);
    check(Control::TaobaoSpaceOnlyBox, values.taobaoSpaceOnly);
    widget<QWidget>(controls, Control::TaobaoSpaceOnlyBox)->setEnabled(values.downloadDescPictures);
    for (int i = 0; i < static_cast<int>(std::size(kFailPolicyEntries)); ++i) {
        if (kFailPolicyEntries[i] == values.failPolicy)
            widget<QComboBox>(controls, Control::FailPolicyCombo)->setCurrentIndex(i);
    }
    if (values.linkPolicy != LinkPolicy::None) {
        check(Control::LinkLeaveRadio, values.linkPolicy == LinkPolicy::Leave);
        check(Control::LinkRemoveRadio, values.linkPolicy == LinkPolicy::Remove);
        check(Control::LinkReplaceRadio, values.linkPolicy == LinkPolicy::Replace);
    }
    widget<QLineEdit>(controls, Control::LinkReplacementBox)->setText(fromGbk(values.linkReplacement));
    check(Control::CustomSalePropsBox, values.collectCustomSaleProps);
    check(Control::RemoveSalePropsBox, values.removeSaleProps);
    check(Control::Layout4xRadio, values.layout == PackageLayout::V4x);
    check(Control::Layout5xRadio, values.layout == PackageLayout::V5x);
    showUploadApps(values.uploadAppKey);
    check(Control::ApproveInstockRadio, values.approveStatus == ApproveStatus::Instock);
    check(Control::ApproveOnsaleRadio, values.approveStatus == ApproveStatus::Onsale);
    check(Control::OldInterfaceBox, values.uploadInterface == UploadInterface::ItemAdd);
    showing = false;
}

SettingsPageValues SettingsPage::values() const {
    auto checked = [this](Control control) {
        return widget<QAbstractButton>(controls, control)->isChecked();
    };
    SettingsPageValues values;
    values.downloadDescPictures = checked(Control::DownloadDescPicturesBox);
    values.taobaoSpaceOnly = checked(Control::TaobaoSpaceOnlyBox);
    const int fail = widget<QComboBox>(controls, Control::FailPolicyCombo)->currentIndex();
    if (fail >= 0 && fail < static_cast<int>(std::size(kFailPolicyEntries)))
        values.failPolicy = kFailPolicyEntries[static_cast<std::size_t>(fail)];
    if (checked(Control::LinkLeaveRadio)) values.linkPolicy = LinkPolicy::Leave;
    if (checked(Control::LinkRemoveRadio)) values.linkPolicy = LinkPolicy::Remove;
    if (checked(Control::LinkReplaceRadio)) values.linkPolicy = LinkPolicy::Replace;
    values.linkReplacement = toGbk(widget<QLineEdit>(controls, Control::LinkReplacementBox)->text());
    values.collectCustomSaleProps = checked(Control::CustomSalePropsBox);
    values.removeSaleProps = checked(Control::RemoveSalePropsBox);
    values.layout = checked(Control::Layout4xRadio) ? PackageLayout::V4x : PackageLayout::V5x;
    values.uploadAppKey =
        toGbk(widget<QComboBox>(controls, Control::UploadAppCombo)->currentData().toString());
    values.approveStatus =
        checked(Control::ApproveOnsaleRadio) ? ApproveStatus::Onsale : ApproveStatus::Instock;
    values.uploadInterface =
        checked(Control::OldInterfaceBox) ? UploadInterface::ItemAdd : UploadInterface::Schema;
    return values;
}

void SettingsPage::showUploadApps(const std::string& chosen) {
    // The app keys only: the secrets stay in credentials.ini.
    auto* combo = widget<QComboBox>(controls, Control::UploadAppCombo);
    combo->clear();
    combo->addItem(utf8("第一个应用（默认）"), QString());
    bool listed = chosen.empty();
    if (app) {
        const CredentialList& credentials = app->model().credentials;
        for (std::size_t i = 1; i <= credentials.count(); ++i) {
            const QString key = fromGbk(credentials.at(i).appKey);
            if (combo->findData(key) >= 0) continue;
            combo->addItem(key, key);
            listed = listed || credentials.at(i).appKey == chosen;
        }
    }
    // A key the settings name but credentials.ini no longer holds stays visible, so the seller
    // sees why the upload refuses it.
    if (!listed) combo->addItem(utf8("%1（credentials.ini 中已没有）").arg(fromGbk(chosen)), fromGbk(chosen));
    combo->setCurrentIndex(std::max(0, combo->findData(fromGbk(chosen))));
}

void SettingsPage::changed() {
    if (!app || showing) return;
    app->setSettingsPageValues(values());
}

}  // namespace kopirel
