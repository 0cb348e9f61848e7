/*
 * Holds the text and number helpers of the simulator. Request text is cut into pairs by
 * parsePairs, which decodes each part with percentDecode, and is then read through pairValue and
 * hasPair. md5Hex and the GBK conversion rest on OpenSSL and iconv. The generated numbers all come
 * from mix64, so equal seeds give equal results.
 */
#include "sim_text.h"

#include <iconv.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>

namespace kopirel::sim {

// Returns an empty string when OpenSSL fails at any step. The unique_ptr frees the context on each
// way out. The high half of a byte comes first, so 0x3F becomes "3f".
std::string md5Hex(std::string_view bytes, bool upperCase) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        return {};
    }
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

// If iconv has no such converter, the text comes back unchanged in UTF-8.
std::string gbkFromUtf8(std::string_view utf8) {
    iconv_t converter = iconv_open("GBK", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return std::string(utf8);
    }
    std::string out;
    // iconv wants a pointer to writable input and moves it forward, so it works on a copy.
    std::string input(utf8);
    char* in = input.data();
    size_t inLeft = input.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t result = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
        // Appended before the error check, because iconv may have converted many characters before
        // it stopped. E2BIG only means that the buffer is full, and the next round goes on with an
        // empty one.
        out.append(buffer, sizeof buffer - outLeft);
        if (result == static_cast<size_t>(-1) && errno != E2BIG) {
            // Skip one character that GBK cannot hold (or a broken byte) and write "?" for it.
            size_t skip = 1;
            // The lead byte tells the length of the character, so a three-byte one gives a single
            // "?" and not three.
            unsigned char lead = static_cast<unsigned char>(*in);
            if (lead >= 0xF0)
                skip = 4;
            else if (lead >= 0xE0)
                skip = 3;
            else if (lead >= 0xC0)
                skip = 2;
            // A character cut off at the end may claim more bytes than are left; without this
            // limit inLeft would wrap round to a huge number.
            skip = std::min(skip, inLeft);
            in += skip;
            inLeft -= skip;
            out += '?';
        }
    }
    iconv_close(converter);
    return out;
}

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string percentEncodeText(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        // std::isalnum is undefined for negative values, which a signed char holds for bytes from
        // 0x80 up.
        const auto b = static_cast<unsigned char>(c);
        if (std::isalnum(b) || b == '-' || b == '.' || b == '_' || b == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A "%" without two hexadecimal digits after it stays as it is, so "100%" survives. "%2B"
        // gives a real plus, since the continue skips the step that turns "+" into a blank.
        if (c == '%' && i + 2 < text.size()) {
            int high = hexValue(text[i + 1]);
            int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += c == '+' ? ' ' : c;
    }
    return out;
}

// Splits first and decodes afterwards, so an encoded "&" or "=" stays inside its value. "a=1&&b"
// gives a with "1" and b with an empty value, and "a=b=c" gives a with "b=c".
std::vector<std::pair<std::string, std::string>> parsePairs(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        if (!piece.empty()) {
            size_t equals = piece.find('=');
            if (equals == std::string_view::npos) {
                pairs.emplace_back(percentDecode(piece), std::string());
            } else {
                pairs.emplace_back(percentDecode(piece.substr(0, equals)),
                                   percentDecode(piece.substr(equals + 1)));
            }
        }
        start = end + 1;
    }
    return pairs;
}

// An absent name and an empty value look the same here; hasPair tells them apart.
std::string pairValue(const std::vector<std::pair<std::string, std::string>>& pairs, std::string_view name) {
    for (const auto& [key, value] : pairs) {
        if (key == name) return value;
    }
    return {};
}

bool hasPair(const std::vector<std::pair<std::string, std::string>>& pairs, std::string_view name) {
    for (const auto& pair : pairs) {
        if (pair.first == name) return true;
    }
    return false;
}

// Works in a single pass, so the "&" of an entity it has just written is not escaped again.
std::string xmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Relies on unsigned arithmetic wrapping at 64 bits. Changing a constant or shift changes every
// value derived from it.
std::uint64_t mix64(std::uint64_t value) {
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

std::uint64_t mixKey(std::uint64_t seed, std::string_view key) {
    std::uint64_t hash = mix64(seed);
    // Reading the bytes as unsigned gives the same hash whether char is signed or not.
    for (unsigned char c : key) {
        hash = mix64(hash ^ c);
    }
    return hash;
}

std::uint64_t Random::next() {
    state = mix64(state);
    return state;
}

// For 1 to 6 the span is 6, and the remainder 0 to 5 is added to 1. An empty or single-value range
// returns low without drawing a number.
long long Random::between(long long low, long long high) {
    if (high <= low) return low;
    auto span = static_cast<std::uint64_t>(high - low) + 1;
    return low + static_cast<long long>(next() % span);
}

// The fraction stays below 1, so probability 1 is always true and 0 never.
bool Random::chance(double probability) {
    return unitFraction(next()) < probability;
}

// Keeps the top 53 bits, as many as a double holds exactly. A hash with only its highest bit set
// gives 0.5.
double unitFraction(std::uint64_t hash) {
    return static_cast<double>(hash >> 11) / static_cast<double>(1ull << 53);
}

}  // namespace kopirel::sim
