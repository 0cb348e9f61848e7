#pragma once
// The texts of an HTTP exchange: splitting an address into host, path and port, and reading the
// cookies a response sets. Texts are GBK; searches step over two-byte characters as units.

#include <string>
#include <string_view>

namespace kopirel {

// The host of `url`: after a leading "http://" or "https://" (letter case significant), else from
// the first byte, up to the next "/" or the end; without keepPort everything from the first ":"
// is cut off. Lower-cased (ASCII letters only).
std::string hostOf(std::string_view url, bool keepPort = false);
// Everything from the first "/" at or after the host (found ignoring case), query included; "/"
// when there is none.
std::string pathOf(std::string_view url);
// The number after the first ":" of the host (0 when it is no number, which means the default
// port); else 443 for an "https://" address and 80 for any other.
int portOf(std::string_view url);
// True when `url` begins with "https://" (letter case significant).
bool isHttpsAddress(std::string_view url);

// The text after the first `left` up to the first `right` after it; "" when either is missing.
// An empty `right` takes everything after `left`; an empty `left` everything before `right`.
// Both searches are case-sensitive.
std::string cookieTextBetween(std::string_view text, std::string_view left, std::string_view right);

// The cookies that a response header block sets, as "name=value" pairs joined by "; ", in the
// order of the header lines. A line counts when it contains "Set-Cookie" and its value (between
// the first "=" and the first ";") is not empty; cookies without attributes are skipped too.
std::string setCookiePairs(std::string_view headerBlock);
// Appends the pairs of setCookiePairs to `cookies`, joined by "; " to what it already holds.
void appendSetCookiePairs(std::string_view headerBlock, std::string& cookies);

}  // namespace kopirel
