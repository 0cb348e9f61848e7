#include "text/gbk.h"

#include <iconv.h>

#include <array>
#include <cerrno>

namespace kopirel {

// The descriptors keepConvertersLoaded keeps open for the life of the process. A variable other
// files could name, so the compiler keeps it and the stores into it: the leak checkers find the
// descriptors still reachable at exit instead of reporting them.
std::array<iconv_t, 4> gKeptConverters{};

namespace {

// glibc loads a converter's module at iconv_open and unloads it at the last iconv_close, so
// threads converting at the same time would load and unload the GBK and GB18030 modules over and
// over (and race inside the dynamic loader doing it). One descriptor of each kept open for the
// life of the process keeps the modules loaded.
void keepConvertersLoaded() {
    static const bool opened = [] {
        gKeptConverters = {iconv_open("GBK", "UTF-8"), iconv_open("UTF-8", "GBK"),
                           iconv_open("GB18030", "UTF-8"), iconv_open("UTF-8", "GB18030")};
        return true;
    }();
    (void)opened;
}

// Converts with iconv, writing "?" for every sequence the target cannot hold or the source
// does not form, so the call never fails. Each call opens its own descriptor: iconv state is
// not shared between threads.
std::string convert(std::string_view input, const char* to, const char* from) {
    keepConvertersLoaded();
    std::string out;
    if (input.empty()) return out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(input);
    out.reserve(input.size() + input.size() / 2);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (rc != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ: invalid or unrepresentable sequence; EINVAL: incomplete sequence at the end.
        out.push_back('?');
        // Skip one whole source sequence: a UTF-8 sequence by its lead byte, a GBK character
        // by its lead byte, anything else one byte.
        std::size_t skip = 1;
        const auto lead = static_cast<unsigned char>(*in);
        if (std::string_view(from) == "GB18030" && inLeft >= 4 && isGbkLeadByte(lead) &&
            static_cast<unsigned char>(in[1]) >= 0x30 && static_cast<unsigned char>(in[1]) <= 0x39) {
            skip = 4;  // a four-byte sequence
        } else if (std::string_view(from) == "UTF-8") {
            if (lead >= 0xF0 && lead <= 0xF4)
                skip = 4;
            else if (lead >= 0xE0)
                skip = 3;
            else if (lead >= 0xC2 && lead < 0xE0)
                skip = 2;
            // A lead byte whose continuation bytes are not all there is skipped alone.
            for (std::size_t i = 1; i < skip; ++i) {
                if (i >= inLeft || (static_cast<unsigned char>(in[i]) & 0xC0) != 0x80) {
                    skip = 1;
                    break;
                }
            }
        } else if (isGbkLeadByte(lead) && inLeft >= 2) {
            skip = 2;
        }
        if (skip > inLeft) skip = inLeft;
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

inline unsigned char foldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

bool matchesAt(std::string_view hay, std::size_t pos, std::string_view needle, bool ignoreCase) {
    if (!ignoreCase) return hay.compare(pos, needle.size(), needle) == 0;
    for (std::size_t i = 0; i < needle.size(); ++i) {
        if (foldAscii(static_cast<unsigned char>(hay[pos + i])) !=
            foldAscii(static_cast<unsigned char>(needle[i])))
            return false;
    }
    return true;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The byte count of the character that starts at `pos`.
std::size_t widthAt(std::string_view text, std::size_t pos) {
    return isGbkLeadByte(static_cast<unsigned char>(text[pos])) ? 2 : 1;
}

}  // namespace

bool isGbkCharacterStart(std::string_view text, std::size_t pos, std::size_t knownStart) {
    std::size_t run = 0;
    for (std::size_t k = pos; k > knownStart && isGbkLeadByte(static_cast<unsigned char>(text[k - 1])); --k)
        ++run;
    return run % 2 == 0;
}

namespace {

// Which two-byte pairs GBK assigns, asked of the converter once: bit (lead - 0x81) * 256 + trail.
class GbkPairTable {
public:
    GbkPairTable() {
        iconv_t cd = iconv_open("UTF-8", "GBK");
        if (cd == reinterpret_cast<iconv_t>(-1)) return;
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                char out[8];
                char* inPtr = in;
                char* outPtr = out;
                std::size_t inLeft = 2;
                std::size_t outLeft = sizeof out;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) &&
                    inLeft == 0) {
                    assigned[(lead - 0x81) * 256 + trail] = true;
                }
            }
        }
        iconv_close(cd);
    }
    bool pair(unsigned char lead, unsigned char trail) const { return assigned[(lead - 0x81) * 256 + trail]; }

private:
    std::vector<bool> assigned = std::vector<bool>(0x7E * 256, false);
};

const GbkPairTable& gbkPairs() {
    static const GbkPairTable table;
    return table;
}

// The length of the first bad stretch at or after `from` and its position; npos when none.
std::size_t nextInvalid(std::string_view text, std::size_t from) {
    const GbkPairTable& pairs = gbkPairs();
    for (std::size_t i = from; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
        } else if (isGbkLeadByte(c) && i + 1 < text.size() &&
                   pairs.pair(c, static_cast<unsigned char>(text[i + 1]))) {
            i += 2;
        } else {
            return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace

bool isValidGbk(std::string_view text) {
    return nextInvalid(text, 0) == std::string_view::npos;
}

std::string validGbk(std::string_view text) {
    std::size_t bad = nextInvalid(text, 0);
    if (bad == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (bad != std::string_view::npos) {
        out.append(text.substr(start, bad - start));
        out.push_back('?');
        start = bad + 1;
        bad = nextInvalid(text, start);
    }
    out.append(text.substr(start));
    return out;
}

std::string utf8ToGbk(std::string_view utf8) {
    return convert(utf8, "GBK", "UTF-8");
}
std::string gbkToUtf8(std::string_view gbk) {
    return convert(gbk, "UTF-8", "GBK");
}
void appendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
        return;
    }
    if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
}

std::string charsetToGbk(std::string_view text, std::string_view charset) {
    const std::string name = asciiLower(charset);
    if (name == "gbk" || name == "gb2312" || name == "x-gbk" || name == "cp936" || name.empty()) {
        return std::string(text);
    }
    if (name == "utf-8" || name == "utf8") return utf8ToGbk(text);
    iconv_t known = iconv_open("UTF-8", name.c_str());
    if (known == reinterpret_cast<iconv_t>(-1)) return std::string(text);
    iconv_close(known);
    // Through UTF-8, so a character GBK lacks becomes one "?" whatever its length in the source.
    return utf8ToGbk(convert(text, "UTF-8", name.c_str()));
}

std::string utf8ToGb18030(std::string_view utf8) {
    return convert(utf8, "GB18030", "UTF-8");
}
std::string gb18030ToUtf8(std::string_view gb18030) {
    return convert(gb18030, "UTF-8", "GB18030");
}

namespace {

// Maps the ASCII letters in [from, to] by `shift`, stepping over two-byte characters whose
// trail byte may fall in the ASCII letter range.
std::string shiftAsciiLetters(std::string_view text, char from, char to, int shift) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (isGbkLeadByte(c) && i + 1 < out.size()) {
            ++i;
        } else if (out[i] >= from && out[i] <= to) {
            out[i] = static_cast<char>(out[i] + shift);
        }
    }
    return out;
}

}  // namespace

std::string asciiLower(std::string_view text) {
    return shiftAsciiLetters(text, 'A', 'Z', 32);
}
std::string asciiUpper(std::string_view text) {
    return shiftAsciiLetters(text, 'a', 'z', -32);
}

std::size_t gbkFind(std::string_view haystack, std::string_view needle, std::size_t from,
                    bool ignoreAsciiCase) {
    if (from > haystack.size()) return kNotFound;
    if (needle.empty()) return from;
    if (needle.size() > haystack.size()) return kNotFound;
    const std::size_t last = haystack.size() - needle.size();
    // `from` is taken as a character boundary. Candidates come from a plain byte search for the
    // needle's first byte (in both letter cases when case is ignored); each is checked for a
    // character start by looking back to the last known start, which only moves forward, so every
    // byte is looked at a bounded number of times.
    const char first = needle.front();
    const unsigned char lower = foldAscii(static_cast<unsigned char>(first));
    const char bothCases[2] = {static_cast<char>(lower),
                               static_cast<char>(lower >= 'a' && lower <= 'z' ? lower - 32 : lower)};
    const std::string_view firsts(bothCases, bothCases[0] != bothCases[1] ? 2 : 1);
    std::size_t pos = from;
    std::size_t known = from;
    while (pos <= last) {
        const std::size_t candidate =
            ignoreAsciiCase ? haystack.find_first_of(firsts, pos) : haystack.find(first, pos);
        if (candidate == std::string_view::npos || candidate > last) return kNotFound;
        if (isGbkCharacterStart(haystack, candidate, known)) {
            if (matchesAt(haystack, candidate, needle, ignoreAsciiCase)) return candidate;
            known = candidate;
            pos = candidate + widthAt(haystack, candidate);
        } else {
            // The candidate is a trail byte; the byte before it starts a character.
            known = candidate - 1;
            pos = candidate + 1;
        }
    }
    return kNotFound;
}

std::size_t gbkFindLast(std::string_view haystack, std::string_view needle, bool ignoreAsciiCase) {
    std::size_t found = kNotFound;
    std::size_t pos = gbkFind(haystack, needle, 0, ignoreAsciiCase);
    while (pos != kNotFound) {
        found = pos;
        if (needle.empty() || pos >= haystack.size()) break;
        const std::size_t step = widthAt(haystack, pos);
        pos = gbkFind(haystack, needle, pos + step, ignoreAsciiCase);
    }
    return found;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to,
                       bool ignoreAsciiCase) {
    if (from.empty()) return std::string(text);
    std::string out;
    std::size_t start = 0;
    std::size_t pos = gbkFind(text, from, 0, ignoreAsciiCase);
    if (pos == kNotFound) return std::string(text);
    out.reserve(text.size());
    while (pos != kNotFound) {
        out.append(text.substr(start, pos - start));
        out.append(to);
        start = pos + from.size();
        pos = gbkFind(text, from, start, ignoreAsciiCase);
    }
    out.append(text.substr(start));
    return out;
}

std::string applyReplacements(std::string text, const std::vector<Replacement>& list) {
    for (const auto& [from, to] : list) text = replaceAll(text, from, to);
    return text;
}

std::string trimLeftBlanks(std::string_view text) {
    std::size_t b = 0;
    while (b < text.size() && isBlank(text[b])) ++b;
    return std::string(text.substr(b));
}

std::string trimRightBlanks(std::string_view text) {
    std::size_t e = text.size();
    while (e > 0 && isBlank(text[e - 1])) --e;
    return std::string(text.substr(0, e));
}

std::string trimBlanks(std::string_view text) {
    return trimLeftBlanks(trimRightBlanks(text));
}

std::string trimBlanksAndFullWidth(std::string_view text) {
    static constexpr std::string_view kFullWidthSpace = "\xA1\xA1";
    std::size_t b = 0;
    std::size_t e = text.size();
    for (;;) {
        if (b < e && isBlank(text[b])) {
            ++b;
        } else if (e - b >= 2 && text.substr(b, 2) == kFullWidthSpace) {
            b += 2;
        } else {
            break;
        }
    }
    for (;;) {
        if (e > b && isBlank(text[e - 1])) {
            --e;
        } else if (e - b >= 2 && text.substr(e - 2, 2) == kFullWidthSpace &&
                   isGbkCharacterStart(text, e - 2, b)) {
            // Only a whole trailing character: the first A1 must not be the trail of a character.
            e -= 2;
        } else {
            break;
        }
    }
    return std::string(text.substr(b, e - b));
}

std::vector<std::string> gbkSplit(std::string_view text, std::string_view separator) {
    std::vector<std::string> fields;
    if (separator.empty()) {
        fields.emplace_back(text);
        return fields;
    }
    std::size_t start = 0;
    std::size_t pos = gbkFind(text, separator, 0);
    while (pos != kNotFound) {
        fields.emplace_back(text.substr(start, pos - start));
        start = pos + separator.size();
        pos = gbkFind(text, separator, start);
    }
    fields.emplace_back(text.substr(start));
    return fields;
}

bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && matchesAt(a, 0, b, true);
}

bool startsWithIgnoreAsciiCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && matchesAt(text, 0, prefix, true);
}

std::string_view gbkPrefix(std::string_view text, std::size_t limit) {
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t width =
            isGbkLeadByte(static_cast<unsigned char>(text[end])) && end + 1 < text.size() ? 2 : 1;
        if (end + width > limit) break;
        end += width;
    }
    return text.substr(0, end);
}

}  // namespace kopirel
