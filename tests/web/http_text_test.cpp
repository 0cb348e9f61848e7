#include "web/http_text.h"

#include <gtest/gtest.h>

namespace kopirel {
namespace {

struct AddressCase {
    const char* url;
    const char* host;
    const char* hostWithPort;
    const char* path;
    int port;
};

const AddressCase kAddressCases[] = {
    {"http://host/a?b=1", "host", "host", "/a?b=1", 80},
    {"http://Host:8080", "host", "host:8080", "/", 8080},
    {"host/x", "host", "host", "/x", 80},
    {"http://WWW.Shop.COM/Item.htm?ID=5", "www.shop.com", "www.shop.com", "/Item.htm?ID=5", 80},
    {"http://host:abc/x", "host", "host:abc", "/x", 0},
    {"https://item.shop.com/i.htm", "item.shop.com", "item.shop.com", "/i.htm", 443},
    {"https://item.shop.com:8443/i", "item.shop.com", "item.shop.com:8443", "/i", 8443},
    // A second "http://" in the query chooses neither host nor path.
    {"http://a.com/r?u=http://b.com/x", "a.com", "a.com", "/r?u=http://b.com/x", 80},
    {"a.com/r?u=http://b.com/x", "a.com", "a.com", "/r?u=http://b.com/x", 80},
    // The path keeps its letter case and its GBK bytes; lower-casing leaves the second byte of a
    // two-byte character ("\xB0\x41") alone.
    {"http://h.com/\xC9\xCC\xC6\xB7?q=\xD2\xC2 x", "h.com", "h.com", "/\xC9\xCC\xC6\xB7?q=\xD2\xC2 x", 80},
    {"http://\xB0\x41"
     "B.com/P",
     "\xB0\x41"
     "b.com",
     "\xB0\x41"
     "b.com",
     "/P", 80},
    {"", "", "", "/", 80},
};

TEST(AddressSplitting, followsTheHostPathAndPortRules) {
    for (const AddressCase& c : kAddressCases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(hostOf(c.url), c.host);
        EXPECT_EQ(hostOf(c.url, true), c.hostWithPort);
        EXPECT_EQ(pathOf(c.url), c.path);
        EXPECT_EQ(portOf(c.url), c.port);
    }
}

struct BetweenCase {
    const char* text;
    const char* left;
    const char* right;
    const char* expected;
};

const BetweenCase kBetweenCases[] = {
    {"Set-Cookie: a=1; path=/", "Set-Cookie:", ";", " a=1"},
    {"Set-Cookie: a=1; path=/", "=", ";", "1"},
    {"Set-Cookie: a=1", "=", ";", ""},
    {"abc", "x", "c", ""},
    {"abcabc", "b", "", "cabc"},
    {"abcabc", "", "c", "ab"},
    {"ABC", "a", "c", ""},
};

TEST(CookieTextBetween, cutsBetweenFirstLeftAndNextRight) {
    for (const BetweenCase& c : kBetweenCases) {
        SCOPED_TRACE(std::string(c.text) + " | " + c.left + " | " + c.right);
        EXPECT_EQ(cookieTextBetween(c.text, c.left, c.right), c.expected);
    }
}

TEST(SetCookiePairs, keepsPairsWithValuesInHeaderOrder) {
    EXPECT_EQ(setCookiePairs("HTTP/1.1 200 OK\r\nSet-Cookie: x=1; path=/\r\nSet-Cookie: y=2; path=/\r\n\r\n"),
              "x=1; y=2");
    EXPECT_EQ(setCookiePairs("HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=; path=/\r\n"),
              "a=1");
    // Without attributes there is no ";" and the cookie is skipped; repeated names stay repeated.
    EXPECT_EQ(setCookiePairs("Set-Cookie: a=1\r\nSet-Cookie: c=3; x\r\nSet-Cookie: c=4; x\r\n"), "c=3; c=4");
    // The header name is matched with its letter case.
    EXPECT_EQ(setCookiePairs("set-cookie: a=1; path=/\r\n"), "");

    std::string cookies = "x=0";
    appendSetCookiePairs("Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2; path=/\r\n", cookies);
    EXPECT_EQ(cookies, "x=0; a=1; b=2");
}

}  // namespace
}  // namespace kopirel
