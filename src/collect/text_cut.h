#pragma once
// The two text cuts both collection paths use to take values out of web pages. Both searches
// ignore the letter case of ASCII letters and step over two-byte GBK characters as units.

#include <string>
#include <string_view>

namespace kopirel {

// The text between the first `left` and the first `right` after it, unchanged (not trimmed);
// "" when either marker is missing.
std::string textBetween(std::string_view text, std::string_view left, std::string_view right);

// The text after the last occurrence of `marker`; "" when `marker` does not occur.
std::string textAfterLast(std::string_view text, std::string_view marker);

// The text a reader sees in a piece of markup: the character references "&amp;", "&lt;", "&gt;",
// "&quot;", "&apos;", "&#39;", "&nbsp;" (a blank) and every numeric "&#N;" / "&#xH;" become their
// characters (a character GBK lacks becomes "?"); any other "&" is left as it is. GBK in, GBK out.
std::string markupText(std::string_view text);

}  // namespace kopirel
