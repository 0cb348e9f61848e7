/*
 * Builds both kinds of page on one profile: a hidden page makes its Qt page only at its first
 * navigation, a shown one has it at once, set in a view.
 */
#include "browser/profile_session.h"

#include <QUrl>
#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

#include "browser/hidden_page.h"
#include "browser/web_engine_page.h"

namespace kopirel {

std::unique_ptr<BrowserPage> ProfileSession::makeHiddenPage() {
    return std::make_unique<HiddenPage>(browserProfile);
}

ShownBrowserPage ProfileSession::makeShownPage(std::function<bool(const QUrl&)> catchNavigation) {
    auto page = std::make_unique<WebEnginePage>(browserProfile);
    if (catchNavigation) {
        // A redirect answer and a page's own navigation both come through navigationRequested;
        // urlChanged covers a navigation the page made without asking.
        QWebEnginePage* qtPage = page->qtPage();
        QObject::connect(qtPage, &QWebEnginePage::navigationRequested, qtPage,
                         [catchNavigation](QWebEngineNavigationRequest& request) {
                             // Rejecting stops the navigation before it loads; an address let
                             // through can reach catchNavigation again by urlChanged, so it must
                             // bear repeats.
                             if (catchNavigation(request.url())) request.reject();
                         });
        // The result is dropped here, as the address has already changed.
        QObject::connect(qtPage, &QWebEnginePage::urlChanged, qtPage,
                         [catchNavigation](const QUrl& address) { catchNavigation(address); });
    }
    auto* view = new QWebEngineView;
    // The view only borrows the Qt page; the WebEnginePage returned with it stays its owner.
    view->setPage(page->qtPage());
    return {std::move(page), view};
}

}  // namespace kopirel
