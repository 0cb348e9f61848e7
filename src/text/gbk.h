#pragma once
// GBK byte strings: the engine keeps every text as GBK bytes in a std::string, and lengths are
// byte counts. Searches step over two-byte characters (lead byte 0x81-0xFE) as units, so a
// match never starts on the second byte of a character.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kopirel {

inline constexpr std::size_t kNotFound = std::string_view::npos;

// True for a byte that starts a two-byte GBK character.
constexpr bool isGbkLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

// True when `pos` starts a character, judged by looking back no further than `knownStart`, a
// position known to start one (0 by default): a run of lead-range bytes right before `pos` must
// have even length, since a byte outside that range always ends a character.
bool isGbkCharacterStart(std::string_view text, std::size_t pos, std::size_t knownStart = 0);

// UTF-8 -> GBK. A character GBK cannot hold, and every invalid input sequence, becomes "?".
std::string utf8ToGbk(std::string_view utf8);
// GBK -> UTF-8. Invalid input sequences become "?".
std::string gbkToUtf8(std::string_view gbk);
// Appends the UTF-8 bytes of the code point `cp` (at most U+10FFFF; nothing for a surrogate or
// beyond).
void appendUtf8(std::string& out, char32_t cp);

// Text in the named charset ("big5", "gb18030", "iso-8859-1", … as iconv knows them) -> GBK. A
// character GBK cannot hold, and every invalid sequence, becomes "?". GBK and its subset GB2312 come
// back as they are; a charset iconv does not know leaves the text as it is.
std::string charsetToGbk(std::string_view text, std::string_view charset);

// The text with every byte that does not belong to a GBK character (a lone or ill-paired lead
// byte, 0x80, 0xFF, a pair GBK does not assign) replaced by "?"; GBK text comes back unchanged.
std::string validGbk(std::string_view text);
// True when validGbk would change nothing.
bool isValidGbk(std::string_view text);

// UTF-8 <-> GB18030, GBK's superset that holds every character: lossless both ways for valid
// input, and GBK text decodes exactly as it does as GBK. Used for file-system paths.
std::string utf8ToGb18030(std::string_view utf8);
std::string gb18030ToUtf8(std::string_view gb18030);

// ASCII-only case folding; two-byte characters are left as they are.
std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);

// Position of the first occurrence of needle at or after `from` that starts on a character
// boundary, or kNotFound. An empty needle is found at `from` (when from <= size).
std::size_t gbkFind(std::string_view haystack, std::string_view needle, std::size_t from = 0,
                    bool ignoreAsciiCase = false);
// Position of the last occurrence that starts on a character boundary, or kNotFound.
std::size_t gbkFindLast(std::string_view haystack, std::string_view needle, bool ignoreAsciiCase = false);
inline bool gbkContains(std::string_view haystack, std::string_view needle, bool ignoreAsciiCase = false) {
    return gbkFind(haystack, needle, 0, ignoreAsciiCase) != kNotFound;
}

// Replaces every occurrence of `from`, left to right, without overlaps. An empty `from`
// changes nothing.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to,
                       bool ignoreAsciiCase = false);

using Replacement = std::pair<std::string_view, std::string_view>;
// Applies each replacement in order, each to the result of the one before.
std::string applyReplacements(std::string text, const std::vector<Replacement>& list);

// The longest prefix of at most `limit` bytes that does not cut a two-byte character.
std::string_view gbkPrefix(std::string_view text, std::size_t limit);

// Removes ASCII blanks (space, tab, CR, LF) at both ends.
std::string trimBlanks(std::string_view text);
std::string trimLeftBlanks(std::string_view text);
std::string trimRightBlanks(std::string_view text);
// Like trimBlanks, also removing the full-width space (GBK A1 A1) at both ends.
std::string trimBlanksAndFullWidth(std::string_view text);

// Splits at every occurrence of separator (character-boundary aware). "" gives one empty field.
std::vector<std::string> gbkSplit(std::string_view text, std::string_view separator);

// Byte-wise ASCII case-insensitive equality (GBK bytes compared exactly).
bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b);
bool startsWithIgnoreAsciiCase(std::string_view text, std::string_view prefix);

}  // namespace kopirel
