#include "download/xml_utf8.h"

#include "text/gbk.h"

#include <array>
#include <bit>
#include <cstdint>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace kopirel {
namespace {

// The GBK bytes of every code point below 0x10000: two bytes for a two-byte character, else the
// one byte followed by 0 ("?" for what GBK cannot hold). It is filled 256 code points (one page)
// at a time on first use; a reply touches a few dozen pages.
struct GbkBytes {
    char b[2];
};
GbkBytes gTable[0x10000];
std::atomic<bool> gPageReady[256];
std::mutex gBuildMutex;

void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
}

// Fills one page through the toolkit's converter: the page's code points at once, each followed
// by a line feed (never a byte of a GBK character).
void buildPage(std::uint32_t high) {
    std::lock_guard<std::mutex> lock(gBuildMutex);
    if (gPageReady[high].load(std::memory_order_relaxed)) return;
    std::string all;
    std::vector<std::uint32_t> points;
    for (std::uint32_t cp = high << 8; cp < ((high + 1) << 8); ++cp) {
        if (cp < 0x80) {
            gTable[cp] = {{static_cast<char>(cp), 0}};
            continue;
        }
        gTable[cp] = {{'?', 0}};
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        appendUtf8(all, cp);
        all.push_back('\n');
        points.push_back(cp);
    }
    const std::string gbk = utf8ToGbk(all);
    std::size_t at = 0;
    for (std::uint32_t cp : points) {
        const std::size_t lf = gbk.find('\n', at);
        if (lf == std::string::npos) break;  // a short result leaves the rest as "?"
        const std::string_view piece(gbk.data() + at, lf - at);
        at = lf + 1;
        if (piece.size() == 1 || piece.size() == 2) {
            gTable[cp] = {{piece[0], piece.size() == 2 ? piece[1] : '\0'}};
        }
    }
    gPageReady[high].store(true, std::memory_order_release);
}

// Writes the GBK form of a code point below 0x10000 and returns the position after it. Two bytes
// are always stored; a one-byte form advances by one, so the next write covers the second.
inline char* putGbk(char* w, std::uint32_t cp) {
    if (!gPageReady[cp >> 8].load(std::memory_order_acquire)) buildPage(cp >> 8);
    const GbkBytes g = gTable[cp];
    w[0] = g.b[0];
    w[1] = g.b[1];
    return w + (g.b[1] != 0 ? 2 : 1);
}

}  // namespace

std::string utf8ToGbkFast(std::string_view utf8) {
    // GBK never needs more bytes than UTF-8 for the same text: ASCII stays one byte, two- and
    // three-byte sequences become at most two, anything else one "?".
    std::string out(utf8.size(), '\0');
    char* w = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            // A run of ASCII is copied as it is, eight bytes at a time. Each word is stored whole
            // and the write position moves on by its ASCII bytes only: the output never runs ahead
            // of the input, so eight bytes from the write position always fit, and the bytes past
            // the run are overwritten next.
            if constexpr (std::endian::native == std::endian::little) {
                while (end - p >= 8) {
                    std::uint64_t word;
                    std::memcpy(&word, p, 8);
                    std::memcpy(w, &word, 8);
                    const std::uint64_t high = word & 0x8080808080808080ULL;
                    if (high != 0) {
                        const int ascii = std::countr_zero(high) >> 3;
                        p += ascii;
                        w += ascii;
                        break;
                    }
                    p += 8;
                    w += 8;
                }
            }
            while (p < end && *p < 0x80) *w++ = static_cast<char>(*p++);
            continue;
        }
        // The bulk of Chinese text: a run of well-formed three-byte sequences, converted in a
        // loop of its own. Each sequence's bytes are read once into locals (the writes through
        // `w` could otherwise make every test read them again).
        if ((lead & 0xF0) == 0xE0) {
            const auto* const runStart = p;
            if constexpr (std::endian::native == std::endian::little) {
                // Four bytes read at once while four remain: the lead in the lowest byte, the two
                // continuation bytes above it (the fourth byte is not looked at).
                while (end - p >= 4) {
                    std::uint32_t word;
                    std::memcpy(&word, p, 4);
                    if ((word & 0xC0C0F0u) != 0x8080E0u) break;
                    const std::uint32_t cp3 = ((word & 0x0Fu) << 12) | ((word & 0x3F00u) >> 2) | ((word >> 16) & 0x3Fu);
                    if (cp3 < 0x800 || cp3 - 0xD800u <= 0x7FFu) break;
                    w = putGbk(w, cp3);
                    p += 3;
                }
            }
            while (end - p >= 3) {
                const unsigned first = p[0];
                const unsigned second = p[1];
                const unsigned third = p[2];
                // A three-byte lead followed by two continuation bytes.
                if ((first & 0xF0) != 0xE0 || ((second & 0xC0) | ((third & 0xC0) >> 2)) != 0xA0) break;
                const std::uint32_t cp3 = ((first & 0x0Fu) << 12) | ((second & 0x3Fu) << 6) | (third & 0x3Fu);
                // Overlong forms and surrogates (0xD800 to 0xDFFF) take the careful way below.
                if (cp3 < 0x800 || cp3 - 0xD800u <= 0x7FFu) break;
                w = putGbk(w, cp3);
                p += 3;
            }
            if (p != runStart) continue;
        }
        std::size_t length = 0;
        std::uint32_t cp = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
            if (lead == 0xE0) lo = 0xA0;       // no overlong forms
            if (lead == 0xED) hi = 0x9F;       // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
            if (lead == 0xF0) lo = 0x90;
            if (lead == 0xF4) hi = 0x8F;
        }
        if (length == 0) {
            *w++ = '?';
            ++p;
            continue;
        }
        // Reads the continuation bytes; an invalid one ends the sequence there, and the bytes
        // read so far count as one bad character.
        std::size_t read = 1;
        bool valid = true;
        for (; read < length; ++read) {
            if (p + read >= end) {
                valid = false;
                break;
            }
            const unsigned char c = p[read];
            const unsigned char low = read == 1 ? lo : 0x80;
            const unsigned char high = read == 1 ? hi : 0xBF;
            if (c < low || c > high) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        p += read;
        if (!valid || cp >= 0x10000) {
            *w++ = '?';
            continue;
        }
        w = putGbk(w, cp);
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
    return out;
}

}  // namespace kopirel
