#pragma once
// The hidden browser on Qt WebEngine: a QWebEnginePage without a view, on the program's one
// persistent browser profile (its storage under the program's home, so a login survives a
// restart), with the profile's cookies bridged to the web layer's shared store. The login
// window shows its own view on profile(), so a login made there applies here and to the engine.
// Window thread only; needs a QGuiApplication (see browser/browser_environment.h).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QString>

#include "web/browser_page.h"

class QWebEnginePage;
class QWebEngineProfile;

namespace kopirel {

class CookieBridge;

class WebEnginePage : public BrowserPage {
public:
    // `profileFolder` holds the profile's storage and cache (core/program_home.h:
    // browserProfileFolder).
    explicit WebEnginePage(const std::filesystem::path& profileFolder);
    ~WebEnginePage() override;
    WebEnginePage(const WebEnginePage&) = delete;
    WebEnginePage& operator=(const WebEnginePage&) = delete;

    void navigate(const std::string& address) override;
    std::string shownAddress() const override;
    bool documentComplete() const override;
    bool busy() const override;
    std::string outerHtml() override;

    // The profile the login window's view must use.
    QWebEngineProfile* profile() const { return webProfile.get(); }
    // Copies cookies the engine's requests received into the browser; navigate() does it itself.
    void copySharedCookiesToBrowser();

private:
    enum class LoadState { Idle, Requested, Loading, Succeeded, Failed };

    // Runs a script in the page and waits for its result while events run; nullopt on time-out.
    std::optional<QString> runScript(const QString& script) const;

    std::unique_ptr<QWebEngineProfile> webProfile;
    std::unique_ptr<QWebEnginePage> webPage;
    std::unique_ptr<CookieBridge> cookieBridge;
    LoadState loadState = LoadState::Idle;
};

}  // namespace kopirel
