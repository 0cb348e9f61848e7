/*
 * Converts two sample cookies between Qt's form and the shared store's record in both directions:
 * a host-only session cookie, and a domain-wide secure one with an expiry date.
 */
#include "browser/cookie_bridge.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QNetworkCookie>

#include "web/cookie_jar.h"

namespace kopirel {
namespace {

TEST(CookieBridge, browserCookiesKeepTheirReachInTheSharedStore) {
    QNetworkCookie hostOnly("sid", "a1");
    hostOnly.setDomain(QStringLiteral("shop.example"));
    hostOnly.setPath(QStringLiteral("/"));
    hostOnly.setHttpOnly(true);
    const StoredCookie fromHostOnly = CookieBridge::toStoredCookie(hostOnly);
    // Without an expiration date the record holds 0. The domain has no leading dot, so the flag
    // after it stays false and the cookie belongs to that one host.
    EXPECT_EQ(fromHostOnly, (StoredCookie{"shop.example", false, "/", false, true, 0, "sid", "a1"}));

    // A leading dot means that subdomains get the cookie too. The record drops the dot and sets
    // the flag instead: ".example" becomes "example" with true.
    QNetworkCookie wide("tk", "b2");
    wide.setDomain(QStringLiteral(".example"));
    wide.setPath(QStringLiteral("/shop"));
    wide.setSecure(true);
    wide.setExpirationDate(QDateTime::fromSecsSinceEpoch(2000000000, Qt::UTC));
    const StoredCookie fromWide = CookieBridge::toStoredCookie(wide);
    EXPECT_EQ(fromWide, (StoredCookie{"example", true, "/shop", true, false, 2000000000, "tk", "b2"}));
}

TEST(CookieBridge, sharedCookiesGoIntoTheBrowserWithoutWidening) {
    // A host-only cookie keeps an empty domain: with one, Chromium would send it to subdomains.
    const QNetworkCookie hostOnly =
        CookieBridge::toNetworkCookie(StoredCookie{"shop.example", false, "/", false, true, 0, "sid", "a1"});
    EXPECT_TRUE(hostOnly.domain().isEmpty());
    // The stored 0 has to become a missing date, since a date at the epoch would make the cookie
    // long expired.
    EXPECT_TRUE(hostOnly.isSessionCookie());
    EXPECT_TRUE(hostOnly.isHttpOnly());
    EXPECT_EQ(hostOnly.name(), "sid");
    EXPECT_EQ(hostOnly.value(), "a1");

    const QNetworkCookie wide = CookieBridge::toNetworkCookie(
        StoredCookie{"example", true, "/shop", true, false, 2000000000, "tk", "b2"});
    // The dot is rebuilt from the flag, so the reach survives a trip through the store.
    EXPECT_EQ(wide.domain(), QStringLiteral(".example"));
    EXPECT_EQ(wide.path(), QStringLiteral("/shop"));
    EXPECT_TRUE(wide.isSecure());
    EXPECT_EQ(wide.expirationDate().toSecsSinceEpoch(), 2000000000);
}

}  // namespace
}  // namespace kopirel
