#pragma once
// The program's browser profile with the pages made on it: the hidden pages of the crawl and the
// pages the login and authorise windows show in a view. Used by the browser module and by the
// browser process (ui/browser_host.h). Window thread only.

#include <filesystem>
#include <functional>

#include "browser/browser_module.h"
#include "browser/browser_profile.h"

namespace kopirel {

class ProfileSession : public BrowserSession {
public:
    explicit ProfileSession(const std::filesystem::path& profileFolder) : browserProfile(profileFolder) {}

    std::unique_ptr<BrowserPage> makeHiddenPage() override;
    ShownBrowserPage makeShownPage(std::function<bool(const QUrl&)> catchNavigation) override;

    BrowserProfile& profile() { return browserProfile; }

private:
    BrowserProfile browserProfile;
};

}  // namespace kopirel
