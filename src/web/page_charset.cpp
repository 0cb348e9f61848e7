#include "web/page_charset.h"

#include <algorithm>

#include "text/gbk.h"

namespace kopirel {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
// A page declares its charset in its head; this much of it is searched at most.
constexpr std::size_t kHeadSearchLimit = 64 * 1024;

// ASCII letters lower-cased byte by byte. The markers searched for start with "<" or are
// searched only inside a tag, so the trail bytes of two-byte characters cannot fake a match.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return out;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// The value after the first "charset" followed by "=" in lower-cased `text`: blanks and one quote
// skipped, up to a quote, ";", ",", "/", ">" or a blank.
std::string charsetParameter(std::string_view text) {
    for (std::size_t at = text.find("charset"); at != std::string_view::npos;
         at = text.find("charset", at + 1)) {
        std::size_t i = at + 7;
        while (i < text.size() && isBlank(text[i])) ++i;
        if (i >= text.size() || text[i] != '=') continue;
        ++i;
        while (i < text.size() && isBlank(text[i])) ++i;
        if (i < text.size() && (text[i] == '"' || text[i] == '\'')) ++i;
        const std::size_t start = i;
        while (i < text.size() && !isBlank(text[i]) &&
               std::string_view("\"';,/>").find(text[i]) == std::string_view::npos) {
            ++i;
        }
        if (i > start) return std::string(text.substr(start, i - start));
    }
    return {};
}

}  // namespace

std::string declaredCharset(std::string_view contentType, std::string_view page) {
    std::string charset = charsetParameter(lowerAscii(contentType));
    if (!charset.empty()) return charset;
    std::string head = lowerAscii(page.substr(0, std::min(page.size(), kHeadSearchLimit)));
    const std::size_t body = head.find("<body");
    if (body != std::string::npos) head.resize(body);
    for (std::size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
        const std::size_t end = head.find('>', at);
        charset = charsetParameter(
            std::string_view(head).substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (!charset.empty()) return charset;
    }
    return {};
}

std::string contentTypeOf(std::string_view headerBlock) {
    const std::string lower = lowerAscii(headerBlock);
    std::string value;
    for (std::size_t at = lower.find("content-type:"); at != std::string::npos;
         at = lower.find("content-type:", at + 1)) {
        if (at != 0 && lower[at - 1] != '\n') continue;
        std::size_t end = headerBlock.find('\n', at);
        if (end == std::string_view::npos) end = headerBlock.size();
        value = trimBlanks(headerBlock.substr(at + 13, end - at - 13));
        if (!value.empty() && value.back() == '\r') value.pop_back();
        value = trimBlanks(value);
    }
    return value;
}

std::string pageTextAsGbk(std::string_view page, std::string_view contentType) {
    if (page.starts_with(kUtf8ByteOrderMark)) return utf8ToGbk(page.substr(kUtf8ByteOrderMark.size()));
    return charsetToGbk(page, declaredCharset(contentType, page));
}

}  // namespace kopirel
