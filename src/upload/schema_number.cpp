#include "upload/schema_number.h"

#include <algorithm>
#include <string>

namespace kopirel::schema_detail {

namespace {

struct Decimal {
    bool negative = false;
    std::string_view whole;     // without leading zeros
    std::string_view fraction;  // without trailing zeros
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::optional<Decimal> parseDecimal(std::string_view text) {
    Decimal d;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) d.negative = text[i++] == '-';
    const std::size_t wholeStart = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    std::string_view whole = text.substr(wholeStart, i - wholeStart);
    std::string_view fraction;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fractionStart = ++i;
        while (i < text.size() && isDigit(text[i])) ++i;
        fraction = text.substr(fractionStart, i - fractionStart);
    }
    if (i != text.size() || (whole.empty() && fraction.empty())) return std::nullopt;
    while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    d.whole = whole;
    d.fraction = fraction;
    if (whole.empty() && fraction.empty()) d.negative = false;  // -0 is 0
    return d;
}

int compareMagnitude(const Decimal& a, const Decimal& b) {
    if (a.whole.size() != b.whole.size()) return a.whole.size() < b.whole.size() ? -1 : 1;
    if (const int c = a.whole.compare(b.whole); c != 0) return c < 0 ? -1 : 1;
    const std::size_t n = std::max(a.fraction.size(), b.fraction.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char x = i < a.fraction.size() ? a.fraction[i] : '0';
        const char y = i < b.fraction.size() ? b.fraction[i] : '0';
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace

bool isDecimalText(std::string_view text) {
    return parseDecimal(text).has_value();
}

bool isIntegerText(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (!isDigit(text[i])) return false;
    return true;
}

std::optional<int> compareDecimalText(std::string_view a, std::string_view b) {
    const auto x = parseDecimal(a);
    const auto y = parseDecimal(b);
    if (!x || !y) return std::nullopt;
    if (x->negative != y->negative) return x->negative ? -1 : 1;
    const int magnitude = compareMagnitude(*x, *y);
    return x->negative ? -magnitude : magnitude;
}

std::optional<std::size_t> decimalDigits(std::string_view text) {
    if (!isDecimalText(text)) return std::nullopt;
    const std::size_t point = text.find('.');
    return point == std::string_view::npos ? 0 : text.size() - point - 1;
}

}  // namespace kopirel::schema_detail
