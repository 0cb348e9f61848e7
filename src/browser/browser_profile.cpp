#include "browser/browser_profile.h"

#include <QString>
#include <QWebEngineProfile>

#include "browser/cookie_bridge.h"

namespace kopirel {

BrowserProfile::BrowserProfile(const std::filesystem::path& profileFolder) {
    webProfile = std::make_unique<QWebEngineProfile>(QStringLiteral("kopirel"));
    webProfile->setPersistentStoragePath(QString::fromStdString((profileFolder / "storage").string()));
    webProfile->setCachePath(QString::fromStdString((profileFolder / "cache").string()));
    // A marketplace login is usually a session cookie; it must survive a restart all the same.
    webProfile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    cookieBridge = std::make_unique<CookieBridge>(webProfile->cookieStore());
}

BrowserProfile::~BrowserProfile() {
    cookieBridge.reset();
    webProfile.reset();
}

bool BrowserProfile::copySharedCookiesToBrowser() {
    return cookieBridge->copySharedCookiesToBrowser();
}

}  // namespace kopirel
