#include "ui/login_window.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "browser/web_engine_page.h"
#include "web/browser_fetch.h"
#include "ui/qt_text.h"

namespace kopirel {

LoginWindow::LoginWindow(BrowserProfile& profile, EventPump& events, const std::string& loginPageAddress,
                         QWidget* parent)
    : QDialog(parent), page(std::make_unique<WebEnginePage>(profile)) {
    setWindowTitle(fromGbk(loginWindowCaption()));
    setModal(true);
    auto* notice = new QLabel(fromGbk(loginWindowNotice()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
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

LoginWindow::~LoginWindow() { delete view; }

}  // namespace kopirel
