#include "ui/info_pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace kopirel {
namespace {

const char* const kIntroduction =
    "一、本软件能做什么\n"
    "批量复制淘宝、天猫店铺中的宝贝：标题、类目、价格、库存、运费、属性、销售属性、描述和图片，"
    "每秒可处理一到五个宝贝，生成淘宝助理可以直接导入的数据包。\n\n"
    "二、如何使用\n"
    "选择采集模式（单个、列表或店铺），输入宝贝、分类或店铺的网页地址，按“添加到列表”，"
    "再按“生成数据包”。右侧的页面和“使用帮助”有更详细的说明。\n\n"
    "三、使用条款\n"
    "复制的宝贝仅供学习研究使用；请勿侵犯他人的权益，并遵守淘宝网的各项规则。";

}  // namespace

WebPageBox::WebPageBox(Control role, bool webView, QWidget* parent) : QWidget(parent) {
    if (webView) {
        content = new QWebEngineView;
    } else {
        auto* label = new QLabel;
        label->setAlignment(Qt::AlignCenter);
        content = label;
    }
    content->setObjectName(controlName(role));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

void WebPageBox::showAddress(const QString& address) {
    const QUrl url = address.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(address) : QUrl(address);
    if (auto* view = qobject_cast<QWebEngineView*>(content)) {
        // The same page again is not reloaded: switching pages keeps where the reader was.
        if (view->url() != url) view->setUrl(url);
    } else if (auto* label = qobject_cast<QLabel*>(content)) {
        label->setText(url.toString());
    }
}

StartPage::StartPage(bool webViews, QHash<Control, QWidget*>& controls) {
    auto* intro = new QPlainTextEdit(QString::fromUtf8(kIntroduction));
    intro->setReadOnly(true);
    intro->setObjectName(QStringLiteral("introText"));
    browser = new WebPageBox(Control::StartBrowser, webViews);
    controls.insert(Control::IntroText, intro);
    controls.insert(Control::StartBrowser, browser->view());
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(intro, 3);
    layout->addWidget(browser, 4);
}

HelpPage::HelpPage(bool webViews, QHash<Control, QWidget*>& controls) {
    browser = new WebPageBox(Control::HelpBrowser, webViews);
    controls.insert(Control::HelpBrowser, browser->view());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
}

}  // namespace kopirel
