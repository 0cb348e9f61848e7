// The browser module (kopirel-browser.so): the program's browser profile, its pages and the web
// views on Qt WebEngine, behind the interface of browser/browser_module.h. The console loads it
// on first need for a crawl, and the desktop program for a web view of an outside address; the
// desktop program's profile lives in its browser process (browser/browser_process.h).

#include <QWebEngineView>
#include <memory>

#include "browser/browser_module.h"
#include "browser/profile_session.h"

namespace kopirel {
namespace {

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
