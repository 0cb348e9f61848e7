#include "collect/text_cut.h"

#include <optional>
#include <utility>

#include "text/gbk.h"

namespace kopirel {

std::string textBetween(std::string_view text, std::string_view left, std::string_view right) {
    const std::size_t leftAt = gbkFind(text, left, 0, true);
    if (leftAt == kNotFound) return {};
    const std::size_t from = leftAt + left.size();
    const std::size_t rightAt = gbkFind(text, right, from, true);
    if (rightAt == kNotFound) return {};
    return std::string(text.substr(from, rightAt - from));
}

std::string textAfterLast(std::string_view text, std::string_view marker) {
    const std::size_t at = gbkFindLast(text, marker, true);
    if (at == kNotFound) return {};
    return std::string(text.substr(at + marker.size()));
}

namespace {

// The GBK text of the reference `name` (between "&" and ";"); nullopt when it is not one.
std::optional<std::string> referenceText(std::string_view name) {
    static const std::pair<std::string_view, std::string_view> kNamed[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
    for (const auto& [named, text] : kNamed) {
        if (name == named) return std::string(text);
    }
    if (name.size() < 2 || name[0] != '#') return std::nullopt;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    char32_t cp = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return std::nullopt;
        cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(digit);
    }
    std::string utf8;
    if (cp != 0) appendUtf8(utf8, cp);
    if (utf8.empty()) return std::nullopt;
    return utf8ToGbk(utf8);
}

}  // namespace

std::string markupText(std::string_view text) {
    // "&" and ";" are never the second byte of a GBK character, so a plain byte search is safe.
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t amp = text.find('&', at);
        if (amp == std::string_view::npos) break;
        out.append(text.substr(at, amp - at));
        const std::size_t semicolon = text.find(';', amp + 1);
        const auto reference = semicolon == std::string_view::npos || semicolon - amp > 12
                                   ? std::nullopt
                                   : referenceText(text.substr(amp + 1, semicolon - amp - 1));
        if (reference) {
            out += *reference;
            at = semicolon + 1;
        } else {
            out += '&';
            at = amp + 1;
        }
    }
    out.append(text.substr(at));
    return out;
}

}  // namespace kopirel
