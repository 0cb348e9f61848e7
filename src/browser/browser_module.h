#pragma once
// Qt WebEngine lives in a module of its own (kopirel-browser.so) that is loaded the first time the
// console crawls or the window shows an outside web address (the desktop program's crawl and login
// window run in its browser process instead, browser/browser_process.h). Loading Qt WebEngine
// costs about half a second and 30 MB even before its browser processes start, so the programs do
// not link it: a console command that never crawls and a window that shows only our own pages
// never load it.
//
// The module uses the program's own engine (the shared cookie store, the text conversions): the
// programs that load it export their symbols (CMake ENABLE_EXPORTS), so there is one cookie store.
// Window thread only; the module needs a QGuiApplication made after prepareBrowserEnvironment().

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "web/browser_page.h"

class QUrl;
class QWidget;

namespace kopirel {

// A page of the profile shown in a view of its own (the login window's). The view belongs to its
// parent widget and must be destroyed before the page.
struct ShownBrowserPage {
    std::unique_ptr<BrowserPage> page;
    QWidget* view = nullptr;
};

// The program's one browser profile: persistent storage under the program's home, its cookies
// bridged both ways with the web layer's shared store. Every page it made must go before it.
class BrowserSession {
public:
    virtual ~BrowserSession() = default;
    // A page without a view: the hidden browser of the crawl (browser/hidden_page.h), which lets
    // its Qt page go when the crawl has left it idle.
    virtual std::unique_ptr<BrowserPage> makeHiddenPage() = 0;
    // A page with a view. `catchNavigation`, when set, sees every address the page goes to; an
    // address it answers true for is not loaded.
    virtual ShownBrowserPage makeShownPage(std::function<bool(const QUrl&)> catchNavigation = {}) = 0;
};

// What the module offers; one instance for the life of the process.
struct BrowserModule {
    // The profile whose storage lives in `profileFolder` (core/program_home.h: browserProfileFolder).
    std::unique_ptr<BrowserSession> (*openSession)(const std::filesystem::path& profileFolder);
    // A web view for an outside address on the browser's default profile: a QWebEngineView,
    // whose "url" property shows the address.
    QWidget* (*makeWebView)();
};

// The entry the module exports (extern "C", so dlsym finds it by this name).
inline constexpr const char* kBrowserModuleEntry = "kopirelBrowserModule";
using BrowserModuleEntry = const BrowserModule* (*)();

// Loads the module on the first call (later calls give the same answer): from the installed
// library folder beside the executable's, else from the build folder. nullptr when it cannot be
// loaded; `error` then says why.
const BrowserModule* browserModule(std::string* error = nullptr);
// The paths tried, in order: the installed module, and the build's own only for a program that
// runs from the build tree.
std::vector<std::filesystem::path> browserModuleCandidates();
// The desktop program's browser process, kopirel-browser (browser/browser_process.h), found the
// same way; nullopt when there is none.
std::optional<std::filesystem::path> browserProcessProgram();

}  // namespace kopirel
