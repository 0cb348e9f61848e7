#include "ui/info_pages.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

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

WebPageBox::WebPageBox(Control role, WebViewMaker makeWebView, QWidget* parent)
    : QWidget(parent), makeView(std::move(makeWebView)) {
    textView = new QTextBrowser;
    textView->setObjectName(controlName(role));
    textView->setFrameShape(QFrame::NoFrame);
    // A link between our own pages opens in place (anchors too); a link to an outside address
    // opens in the seller's web browser.
    textView->setOpenExternalLinks(true);
    stack = new QStackedLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(textView);
}

void WebPageBox::showAddress(const QString& address) {
    const QUrl url = address.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(address) : QUrl(address);
    if (url.isLocalFile() || url.scheme() == QStringLiteral("qrc")) {
        // The same page again is not reloaded: switching pages keeps where the reader was.
        if (textView->source() != url) textView->setSource(url);
        stack->setCurrentWidget(textView);
        return;
    }
    if (!outsideView && makeView) {
        outsideView = makeView();
        if (outsideView) {
            outsideView->setObjectName(textView->objectName());
            stack->addWidget(outsideView);
        }
    }
    if (!outsideView) {
        textView->setSource(QUrl());
        textView->setPlainText(url.toString());
        stack->setCurrentWidget(textView);
        return;
    }
    // A web view shows the address of its "url" property (QWebEngineView::url).
    if (outsideView->property("url").toUrl() != url) outsideView->setProperty("url", url);
    stack->setCurrentWidget(outsideView);
}

StartPage::StartPage(const WebViewMaker& makeWebView, QHash<Control, QWidget*>& controls) {
    auto* intro = new QPlainTextEdit(QString::fromUtf8(kIntroduction));
    intro->setReadOnly(true);
    intro->setObjectName(QStringLiteral("introText"));
    browser = new WebPageBox(Control::StartBrowser, makeWebView);
    controls.insert(Control::IntroText, intro);
    controls.insert(Control::StartBrowser, browser->pageView());
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(intro, 3);
    layout->addWidget(browser, 4);
}

HelpPage::HelpPage(const WebViewMaker& makeWebView, QHash<Control, QWidget*>& controls) {
    browser = new WebPageBox(Control::HelpBrowser, makeWebView);
    controls.insert(Control::HelpBrowser, browser->pageView());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
}

}  // namespace kopirel
