#pragma once
// The two-way bridge between the browser profile's cookie store and the web layer's shared
// cookie store, so a login made in the browser applies to the engine's own requests and a cookie
// an engine response sets is sent by the browser too.

#include <QObject>
#include <map>
#include <string>

class QNetworkCookie;
class QWebEngineCookieStore;

namespace kopirel {

struct StoredCookie;

class CookieBridge : public QObject {
public:
    // Follows `browserStore` from now on and asks it for the cookies it already holds (those loaded from
    // the profile on disk are announced only then).
    explicit CookieBridge(QWebEngineCookieStore* browserStore, QObject* parent = nullptr);

    // Copies every shared cookie the browser does not hold yet into the browser's store. Returns
    // whether any was copied. Called before each navigation.
    bool copySharedCookiesToBrowser();

    // The conversions, public for tests.
    static StoredCookie toStoredCookie(const QNetworkCookie& cookie);
    static QNetworkCookie toNetworkCookie(const StoredCookie& cookie);

private:
    void browserCookieAdded(const QNetworkCookie& cookie);
    void browserCookieRemoved(const QNetworkCookie& cookie);
    static std::string keyOf(const StoredCookie& cookie);
    static std::string stateOf(const StoredCookie& cookie);

    QWebEngineCookieStore* store;
    // What the browser holds, as far as this bridge knows: key (name, domain, path) -> state.
    std::map<std::string, std::string> inBrowser;
};

}  // namespace kopirel
