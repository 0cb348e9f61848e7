/*
 * Cuts addresses and response header blocks into parts by searching for delimiters. hostOf decides
 * where the host begins and ends, and pathOf and portOf build on its answer, so a change there
 * moves all three. For cookies, appendSetCookiePairs walks the header lines and lets
 * cookieTextBetween do the cutting, and setCookiePairs collects the pairs in a fresh string.
 */
#include "web/http_text.h"

#include <cstdint>

#include "text/gbk.h"

namespace kopirel {
namespace {

constexpr std::string_view kHttpPrefix = "http://";
constexpr std::string_view kHttpsPrefix = "https://";
constexpr int kHttpPort = 80;
constexpr int kHttpsPort = 443;

}  // namespace

bool isHttpsAddress(std::string_view url) {
    return url.substr(0, kHttpsPrefix.size()) == kHttpsPrefix;
}

std::string hostOf(std::string_view url, bool keepPort) {
    // The scheme counts only at the start: a "http://" further on belongs to the path or query
    // and must not choose the host.
    std::size_t start = 0;
    if (url.substr(0, kHttpPrefix.size()) == kHttpPrefix) {
        start = kHttpPrefix.size();
    } else if (isHttpsAddress(url)) {
        start = kHttpsPrefix.size();
    }
    std::size_t end = gbkFind(url, "/", start);
    if (end == kNotFound) end = url.size();
    std::string_view host = url.substr(start, end - start);
    if (!keepPort) {
        // Only the host part is searched, so a colon in the path or query cuts nothing.
        const std::size_t colon = gbkFind(host, ":");
        if (colon != kNotFound) host = host.substr(0, colon);
    }
    return asciiLower(host);
}

std::string pathOf(std::string_view url) {
    const std::string host = hostOf(url, false);
    std::size_t at = gbkFind(url, host, 0, true);
    if (at == kNotFound) at = 0;
    const std::size_t slash = gbkFind(url, "/", at);
    if (slash == kNotFound) return "/";
    return std::string(url.substr(slash));
}

int portOf(std::string_view url) {
    const std::string host = hostOf(url, true);
    const std::size_t colon = gbkFind(host, ":");
    if (colon == kNotFound) return isHttpsAddress(url) ? kHttpsPort : kHttpPort;
    // The leading digits, as the C library reads a number; no digits give 0.
    std::int64_t port = 0;
    for (std::size_t i = colon + 1; i < host.size() && host[i] >= '0' && host[i] <= '9'; ++i) {
        port = port * 10 + (host[i] - '0');
        // Stops a long run of digits before it outgrows int: the largest value that can leave the
        // loop is 16777215 * 10 + 9 = 167772159.
        if (port > 0xFFFFFF) break;
    }
    return static_cast<int>(port);
}

std::string cookieTextBetween(std::string_view text, std::string_view left, std::string_view right) {
    const std::size_t leftAt = gbkFind(text, left);
    if (leftAt == kNotFound) return "";
    const std::size_t start = leftAt + left.size();
    if (right.empty()) return std::string(text.substr(start));
    const std::size_t rightAt = gbkFind(text, right, start);
    if (rightAt == kNotFound) return "";
    return std::string(text.substr(start, rightAt - start));
}

void appendSetCookiePairs(std::string_view headerBlock, std::string& cookies) {
    if (!gbkContains(headerBlock, "Set-Cookie")) return;
    for (const std::string& line : gbkSplit(headerBlock, "\r\n")) {
        if (!gbkContains(line, "Set-Cookie")) continue;
        // "Set-Cookie: id=5; path=/" gives "5" here and "id=5" below, while "Set-Cookie: id=;
        // path=/" has an empty value and is skipped.
        if (cookieTextBetween(line, "=", ";").empty()) continue;
        const std::string pair = trimBlanks(cookieTextBetween(line, "Set-Cookie:", ";"));
        if (!cookies.empty()) cookies += "; ";
        cookies += pair;
    }
}

std::string setCookiePairs(std::string_view headerBlock) {
    std::string cookies;
    // The engine's rule looks for the exact header name before it reads any line.
    if (gbkContains(headerBlock, "Set-Cookie:")) appendSetCookiePairs(headerBlock, cookies);
    return cookies;
}

}  // namespace kopirel
