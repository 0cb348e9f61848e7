#include "ui/login_window.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "browser/browser_module.h"
#include "ui/qt_text.h"
#include "web/browser_fetch.h"

namespace kopirel {

LoginWindow::LoginWindow(BrowserSession& session, EventPump& events, const std::string& loginPageAddress,
                         QWidget* parent, RedirectTest redirectTest)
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
    auto* notice =
        new QLabel(fromGbk(loginWindowNotice()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    notice->setWordWrap(true);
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

}  // namespace kopirel
