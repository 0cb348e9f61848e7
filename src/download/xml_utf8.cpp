#include "download/xml_utf8.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "text/gbk.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kopirel {
namespace {

// The GBK bytes of every code point below 0x10000, the first byte in the low half: two bytes for a
// two-byte character, else the one byte with 0 above it ("?" for what GBK cannot hold). It is
// filled 256 code points (one page) at a time on first use; a reply touches a few dozen pages.
// An entry of 0 is one not filled yet, so a lookup tests the entry it reads instead of a page
// flag of its own. Each entry is read and written whole (relaxed atomics, plain moves on the
// usual machines), so a reader never sees half an entry while another thread fills its page.
std::atomic<std::uint16_t> gTable[0x10000];
bool gPageReady[256];  // guarded by gBuildMutex
std::mutex gBuildMutex;

constexpr std::uint16_t gbkEntry(char first, char second) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(first) |
                                      (static_cast<unsigned>(static_cast<unsigned char>(second)) << 8));
}

// Fills one page through the toolkit's converter: the page's code points at once, each followed
// by a line feed (never a byte of a GBK character). The page is worked out aside and each entry
// stored once, in its final form, so a lookup on another thread never takes a provisional "?".
void buildPage(std::uint32_t high) {
    std::lock_guard<std::mutex> lock(gBuildMutex);
    if (gPageReady[high]) return;
    const std::uint32_t base = high << 8;
    std::array<std::uint16_t, 256> page{};
    std::string all;
    std::vector<std::uint32_t> points;
    for (std::uint32_t cp = base; cp < base + 256; ++cp) {
        if (cp < 0x80) {
            page[cp - base] = gbkEntry(static_cast<char>(cp), 0);
            continue;
        }
        page[cp - base] = gbkEntry('?', 0);
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        appendUtf8(all, static_cast<char32_t>(cp));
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
            page[cp - base] = gbkEntry(piece[0], piece.size() == 2 ? piece[1] : '\0');
        }
    }
    for (std::uint32_t i = 0; i < 256; ++i) gTable[base + i].store(page[i], std::memory_order_relaxed);
    gPageReady[high] = true;
}

// Writes the GBK form of a code point below 0x10000 and returns the position after it. Two bytes
// are always stored; a one-byte form advances by one, so the next write covers the second.
inline char* putGbk(char* w, std::uint32_t cp) {
    std::uint16_t g = gTable[cp].load(std::memory_order_relaxed);
    if (g == 0) {
        buildPage(cp >> 8);
        g = gTable[cp].load(std::memory_order_relaxed);
    }
    w[0] = static_cast<char>(g & 0xFF);
    w[1] = static_cast<char>(g >> 8);
    return w + (g > 0xFF ? 2 : 1);
}

}  // namespace

std::string utf8ToGbkFast(std::string_view utf8) {
    std::string out(utf8.size(), '\0');
    out.resize(utf8ToGbkInto(utf8, out.data()));
    return out;
}

std::size_t utf8ToGbkInto(std::string_view utf8, char* const out) {
    // GBK never needs more bytes than UTF-8 for the same text: ASCII stays one byte, two- and
    // three-byte sequences become at most two, anything else one "?".
    char* w = out;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            // A run of ASCII is copied as it is, sixteen or eight bytes at a time. Each block is
            // stored whole and the write position moves on by its ASCII bytes only: the output
            // never runs ahead of the input, so a block from the write position always fits, and
            // the bytes past the run are overwritten next.
#if defined(__SSE2__)
            while (end - p >= 16) {
                const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(w), block);
                const auto high = static_cast<unsigned>(_mm_movemask_epi8(block));
                if (high != 0) {
                    const int ascii = std::countr_zero(high);
                    p += ascii;
                    w += ascii;
                    break;
                }
                p += 16;
                w += 16;
            }
            if (p < end && *p >= 0x80) continue;
#endif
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
            for (;;) {
                if constexpr (std::endian::native == std::endian::little) {
                    // Two sequences from one eight-byte read while eight bytes remain: the
                    // leads in bytes 0 and 3, each followed by its two continuation bytes (bytes
                    // 6 and 7 are not looked at). Both are tested and decoded together, one in
                    // each half of the word. Leads E0 (overlong forms) and ED (surrogates) take
                    // the byte-wise test below, so every sequence taken here is a character.
                    while (end - p >= 8) {
                        std::uint64_t word;
                        std::memcpy(&word, p, 8);
                        if ((word & 0xC0C0F0C0C0F0ULL) != 0x8080E08080E0ULL) break;
                        // The low nibbles of both leads, each in a five-bit field: adding 0xF
                        // carries into the field's top bit unless the nibble is 0, and so does
                        // it after an xor with 0xD unless the nibble is 0xD.
                        const std::uint64_t nibbles = word & 0x0F00000FULL;
                        const std::uint64_t nonZero = nibbles + 0x0F00000FULL;
                        const std::uint64_t notD = (nibbles ^ 0x0D00000DULL) + 0x0F00000FULL;
                        if ((nonZero & notD & 0x10000010ULL) != 0x10000010ULL) break;
                        // Code points in bits 0-15 and 24-39.
                        const std::uint64_t points = ((word & 0x0F00000FULL) << 12) |
                                                     ((word & 0x3F00003F00ULL) >> 2) |
                                                     ((word >> 16) & 0x3F00003FULL);
                        const auto first = static_cast<std::uint32_t>(points & 0xFFFF);
                        const auto second = static_cast<std::uint32_t>((points >> 24) & 0xFFFF);
                        const std::uint32_t a = gTable[first].load(std::memory_order_relaxed);
                        const std::uint32_t b = gTable[second].load(std::memory_order_relaxed);
                        if (a > 0xFF && b > 0xFF) {
                            // Two two-byte characters, the usual case: both filled, one store.
                            const std::uint32_t both = a | (b << 16);
                            std::memcpy(w, &both, 4);
                            w += 4;
                        } else {
                            w = putGbk(w, first);
                            w = putGbk(w, second);
                        }
                        p += 6;
                    }
                }
                // One sequence byte by byte: the last of a run, a careful lead, or near the end.
                if (end - p < 3) break;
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
            if (lead == 0xE0) lo = 0xA0;  // no overlong forms
            if (lead == 0xED) hi = 0x9F;  // no surrogates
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
    return static_cast<std::size_t>(w - out);
}

std::size_t utf8ToGbkInPlace(char* const text, const std::size_t size, std::size_t pieceBytes) {
    pieceBytes = std::max<std::size_t>(pieceBytes, 4);
    thread_local std::vector<char> piece;
    piece.resize(std::min(size, pieceBytes));
    std::size_t read = 0;
    std::size_t written = 0;
    while (read < size) {
        std::size_t end = std::min(size, read + pieceBytes);
        if (end < size) {
            // A character that starts in the last three bytes may run past the piece: the piece
            // ends before the last lead byte there. A character that starts earlier ends before
            // that lead byte, which is never a continuation byte, so each piece starts where a
            // character starts and converts exactly as it does within the whole text.
            for (std::size_t back = 1; back <= 3 && end - back > read; ++back) {
                if (static_cast<unsigned char>(text[end - back]) >= 0xC0) {
                    end -= back;
                    break;
                }
            }
        }
        // The piece's bytes are safe in the buffer; the output, never longer than its input,
        // goes at the write position, which never passes the read position, so it overwrites
        // only bytes already read (the conversion's block stores included, which stay within
        // the output's room of one piece).
        std::memcpy(piece.data(), text + read, end - read);
        written += utf8ToGbkInto(std::string_view(piece.data(), end - read), text + written);
        read = end;
    }
    return written;
}

}  // namespace kopirel
