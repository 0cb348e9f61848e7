#include "ui/login_window.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "browser/browser_module.h"
#include "ui/qt_text.h"
#include "web/browser_fetch.h"

namespace kopirel {

LoginWindow::LoginWindow(BrowserSession& session, EventPump& events, const std::string& loginPageAddress,
                         QWidget* parent, RedirectTest redirectTest, const QString& noticeText)
    : QDialog(parent), isRedirect(std::move(redirectTest)) {
    std::function<bool(const QUrl&)> catchNavigation;
    if (isRedirect) {
        catchNavigation = [this](const QUrl& address) {
            if (!isRedirect(address.toString())) return false;
            catchRedirect(address);
            return true;
        };
    }
    ShownBrowserPage shown = session.makeShownPage(std::move(catchNavigation));
    page = std::move(shown.page);
    view = shown.view;
    setWindowTitle(fromGbk(loginWindowCaption()));
    setModal(true);
    auto* notice = new QLabel(noticeText.isEmpty() ? fromGbk(loginWindowNotice()) : noticeText);
    notice->setText(notice->text().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    notice->setWordWrap(true);
    // The redirect address in the authorise notice is for copying into the app's settings.
    notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(notice);
    layout->addWidget(view, 1);
    resize(900, 640);
    openLoginPage(*page, events, loginPageAddress);
}

LoginWindow::~LoginWindow() {
    delete view;
}

void LoginWindow::catchRedirect(const QUrl& address) {
    if (!redirected.isEmpty()) return;
    redirected = address.toString(QUrl::FullyEncoded);
    // Closed from the event loop: the signal may arrive while the constructor still runs.
    QMetaObject::invokeMethod(
        this, [this] { accept(); }, Qt::QueuedConnection);
}

QString authorizeWindowNotice(const QString& redirectAddress) {
    return QStringLiteral(
               "1."
               "请用您自己店铺的主账号登录（要上传宝贝的那个店铺），然后在页面上点“授权”，允许应用管理您的宝"
               "贝。\n"
               "2.授权完成后平台会转回 "
               "Kopirel，本窗口自动关闭，不用手动关闭；在那之前关闭窗口，店铺仍未授权。\n"
               "3.如果页面提示回调地址不正确：请在开放平台控制台的应用设置里把回调地址登记为 %1")
        .arg(redirectAddress);
}

QString authorizeWindowClosedText() {
    return QStringLiteral(
        "店铺仍未授权：授权窗口在平台转回之前就关闭了。请再点“授权店铺”，登录并点“授权”，"
        "窗口会在授权完成后自动关闭。");
}

}  // namespace kopirel
