// The browser module (kopirel-browser.so): the program's browser profile, its pages and the web
// views on Qt WebEngine, behind the interface of browser/browser_module.h. The programs load it
// on first need; nothing else links Qt WebEngine.

#include <QUrl>
#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

#include "browser/browser_module.h"
#include "browser/browser_profile.h"
#include "browser/hidden_page.h"
#include "browser/web_engine_page.h"

namespace kopirel {
namespace {

class ProfileSession : public BrowserSession {
public:
    explicit ProfileSession(const std::filesystem::path& profileFolder) : profile(profileFolder) {}

    std::unique_ptr<BrowserPage> makeHiddenPage() override { return std::make_unique<HiddenPage>(profile); }

    ShownBrowserPage makeShownPage(std::function<bool(const QUrl&)> catchNavigation) override {
        auto page = std::make_unique<WebEnginePage>(profile);
        if (catchNavigation) {
            // A redirect answer and a page's own navigation both come through navigationRequested;
            // urlChanged covers a navigation the page made without asking.
            QWebEnginePage* qtPage = page->qtPage();
            QObject::connect(qtPage, &QWebEnginePage::navigationRequested, qtPage,
                             [catchNavigation](QWebEngineNavigationRequest& request) {
                                 if (catchNavigation(request.url())) request.reject();
                             });
            QObject::connect(qtPage, &QWebEnginePage::urlChanged, qtPage,
                             [catchNavigation](const QUrl& address) { catchNavigation(address); });
        }
        auto* view = new QWebEngineView;
        view->setPage(page->qtPage());
        return {std::move(page), view};
    }

private:
    BrowserProfile profile;
};

std::unique_ptr<BrowserSession> openSession(const std::filesystem::path& profileFolder) {
    return std::make_unique<ProfileSession>(profileFolder);
}

QWidget* makeWebView() {
    return new QWebEngineView;
}

}  // namespace
}  // namespace kopirel

extern "C" __attribute__((visibility("default"))) const kopirel::BrowserModule* kopirelBrowserModule() {
    static const kopirel::BrowserModule module{&kopirel::openSession, &kopirel::makeWebView};
    return &module;
}
