#include "ui/login_window.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "browser/web_engine_page.h"
#include "ui/qt_text.h"
#include "web/browser_fetch.h"

namespace kopirel {

LoginWindow::LoginWindow(BrowserProfile& profile, EventPump& events, const std::string& loginPageAddress,
                         QWidget* parent, RedirectTest redirectTest)
    : QDialog(parent), isRedirect(std::move(redirectTest)), page(std::make_unique<WebEnginePage>(profile)) {
    if (isRedirect) {
        // A redirect answer of the login page and a page's own navigation both come through here;
        // the address changing covers a navigation the page made without asking.
        connect(page->qtPage(), &QWebEnginePage::navigationRequested, this,
                [this](QWebEngineNavigationRequest& request) {
                    if (!isRedirect(request.url().toString())) return;
                    request.reject();
                    catchRedirect(request.url());
                });
        connect(page->qtPage(), &QWebEnginePage::urlChanged, this, [this](const QUrl& address) {
            if (isRedirect(address.toString())) catchRedirect(address);
        });
    }
    setWindowTitle(fromGbk(loginWindowCaption()));
    setModal(true);
    auto* notice =
        new QLabel(fromGbk(loginWindowNotice()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    notice->setWordWrap(true);
    auto* webView = new QWebEngineView;
    webView->setPage(page->qtPage());
    view = webView;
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
