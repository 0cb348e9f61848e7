#include "browser/cookie_bridge.h"

#include <QDateTime>
#include <QNetworkCookie>
#include <QUrl>
#include <QWebEngineCookieStore>

#include "web/cookie_jar.h"

namespace kopirel {
namespace {

std::string fromBytes(const QByteArray& bytes) {
    return std::string(bytes.constData(), bytes.size());
}
QByteArray toBytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The address a cookie belongs to: Chromium wants it for host-only cookies, whose domain stays
// empty on the way in (a domain would widen them to the subdomains).
QUrl originOf(const StoredCookie& cookie) {
    return QUrl(QString::fromStdString((cookie.secure ? "https://" : "http://") + cookie.domain + "/"));
}

}  // namespace

CookieBridge::CookieBridge(QWebEngineCookieStore* browserStore, QObject* parent)
    : QObject(parent), store(browserStore) {
    connect(store, &QWebEngineCookieStore::cookieAdded, this, &CookieBridge::browserCookieAdded);
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, &CookieBridge::browserCookieRemoved);
    store->loadAllCookies();
}

StoredCookie CookieBridge::toStoredCookie(const QNetworkCookie& cookie) {
    StoredCookie stored;
    std::string domain = cookie.domain().toStdString();
    if (!domain.empty() && domain.front() == '.') {
        stored.includeSubdomains = true;
        domain.erase(0, 1);
    }
    stored.domain = domain;
    stored.path = cookie.path().isEmpty() ? "/" : cookie.path().toStdString();
    stored.secure = cookie.isSecure();
    stored.httpOnly = cookie.isHttpOnly();
    stored.expires = cookie.isSessionCookie() ? 0 : cookie.expirationDate().toSecsSinceEpoch();
    stored.name = fromBytes(cookie.name());
    stored.value = fromBytes(cookie.value());
    return stored;
}

QNetworkCookie CookieBridge::toNetworkCookie(const StoredCookie& stored) {
    QNetworkCookie cookie(toBytes(stored.name), toBytes(stored.value));
    if (stored.includeSubdomains) cookie.setDomain(QString::fromStdString("." + stored.domain));
    cookie.setPath(QString::fromStdString(stored.path));
    cookie.setSecure(stored.secure);
    cookie.setHttpOnly(stored.httpOnly);
    if (stored.expires > 0) cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(stored.expires, Qt::UTC));
    return cookie;
}

std::string CookieBridge::keyOf(const StoredCookie& cookie) {
    return cookie.name + '\n' + cookie.domain + '\n' + cookie.path;
}

std::string CookieBridge::stateOf(const StoredCookie& cookie) {
    return cookie.value + '\n' + std::to_string(cookie.expires) + (cookie.secure ? "s" : "-") +
           (cookie.httpOnly ? "h" : "-") + (cookie.includeSubdomains ? "d" : "-");
}

bool CookieBridge::copySharedCookiesToBrowser() {
    bool copied = false;
    for (const StoredCookie& cookie : sharedCookies()) {
        const std::string key = keyOf(cookie);
        const std::string state = stateOf(cookie);
        const auto known = inBrowser.find(key);
        if (known != inBrowser.end() && known->second == state) continue;
        store->setCookie(toNetworkCookie(cookie), originOf(cookie));
        inBrowser[key] = state;
        copied = true;
    }
    return copied;
}

void CookieBridge::browserCookieAdded(const QNetworkCookie& cookie) {
    const StoredCookie stored = toStoredCookie(cookie);
    inBrowser[keyOf(stored)] = stateOf(stored);
    addSharedCookie(stored);
}

void CookieBridge::browserCookieRemoved(const QNetworkCookie& cookie) {
    StoredCookie stored = toStoredCookie(cookie);
    inBrowser.erase(keyOf(stored));
    stored.expires = 1;  // an expiry in the past removes it from the shared store
    addSharedCookie(stored);
}

}  // namespace kopirel
