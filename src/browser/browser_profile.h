#pragma once
// The program's one browser profile: persistent storage under the program's home (so a login
// survives a restart), its cookies bridged both ways with the web layer's shared store. The
// hidden browser and the login window both show pages of this profile, so a login made in the
// login window applies to the hidden browser and to the engine's own requests.
// Window thread only; needs a QGuiApplication (see browser/browser_environment.h).

#include <filesystem>
#include <memory>

class QWebEngineProfile;

namespace kopirel {

class CookieBridge;

class BrowserProfile {
public:
    // `profileFolder` holds the profile's storage and cache (core/program_home.h:
    // browserProfileFolder).
    explicit BrowserProfile(const std::filesystem::path& profileFolder);
    ~BrowserProfile();
    BrowserProfile(const BrowserProfile&) = delete;
    BrowserProfile& operator=(const BrowserProfile&) = delete;

    QWebEngineProfile* profile() const { return webProfile.get(); }
    // Copies cookies the engine's requests received into the browser. True when any was copied.
    bool copySharedCookiesToBrowser();

private:
    std::unique_ptr<QWebEngineProfile> webProfile;
    std::unique_ptr<CookieBridge> cookieBridge;
};

}  // namespace kopirel
