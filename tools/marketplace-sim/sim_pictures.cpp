/*
 * Writes JPEG, PNG and GIF files byte by byte into strings, without an image library. The small
 * helpers append integers in the byte order each format wants, compute the PNG checksums, and pack
 * bits or sub-blocks; the picture functions call them in file order, since each format fixes the
 * sequence of its parts. Pixel data takes the simplest legal coding: one DC value for JPEG, a
 * stored block for PNG, and LZW codes that never grow for GIF.
 */
#include "sim_pictures.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kopirel::sim {

namespace {

// High byte first, as JPEG and PNG require: 0x1234 becomes 12 34. Bits above the low 16 are
// dropped.
void put16(std::string& out, unsigned value) {
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value >> 16);
    put16(out, value & 0xFFFF);
}

// Low byte first, for GIF fields and the lengths of a deflate stored block.
void putLe16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

std::uint32_t crc32(std::string_view bytes) {
    // The table is built on the first call and shared by later ones.
    static const auto table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(std::string_view bytes) {
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : bytes) {
        // Reducing at every step keeps both sums below 65521, so they cannot overflow and b fits
        // the upper 16 bits of the result.
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// The length counts only the data, while the CRC covers type and data, hence the joined body. type
// must point to at least four characters.
void pngChunk(std::string& out, const char* type, std::string_view data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    std::string body(type, 4);
    body.append(data);
    out += body;
    put32(out, crc32(body));
}

// Bit writer for the entropy-coded JPEG scan (most significant bit first, 0xFF stuffed).
struct JpegBits {
    std::string out;
    unsigned accumulator = 0;
    int count = 0;
    void put(unsigned bits, int length) {
        for (int i = length - 1; i >= 0; --i) {
            accumulator = (accumulator << 1) | ((bits >> i) & 1);
            if (++count == 8) flushByte();
        }
    }
    void flushByte() {
        out += static_cast<char>(accumulator);
        // In scan data a 0xFF byte would start a marker, so a zero byte follows it to mark it as
        // data.
        if (accumulator == 0xFF) out += '\0';
        accumulator = 0;
        count = 0;
    }
    void finish() {
        while (count != 0) put(1, 1);
    }
};

// GIF data sub-blocks of up to 255 bytes, ended by an empty block.
void appendSubBlocks(std::string& out, std::string_view data) {
    // 300 bytes become blocks of 255 and 45 and then the terminator; empty data gives the
    // terminator alone.
    while (!data.empty()) {
        std::size_t piece = std::min<std::size_t>(data.size(), 255);
        out += static_cast<char>(piece);
        out.append(data.substr(0, piece));
        data.remove_prefix(piece);
    }
    out += '\0';
}

}  // namespace

std::string placeholderPicture() {
    static const unsigned char bytes[] = {
        0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x91, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x02, 0x00, 0x2C,
        0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x54, 0x01, 0x00, 0x3B};
    // The explicit size is needed because the data contains zero bytes, which would end a C
    // string.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::string jpegPicture(std::uint8_t grey, std::string_view comment) {
    std::string out("\xFF\xD8", 2);
    out += std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
    // The cut keeps the segment length, which includes its own two bytes, within 16 bits.
    std::string text(comment.substr(0, 60000));
    out += "\xFF\xFE";
    put16(out, static_cast<unsigned>(text.size() + 2));
    out += text;
    // Quantisation table of ones.
    out += "\xFF\xDB";
    // 67 is 2 length bytes, 1 table byte and 64 entries.
    put16(out, 67);
    out += '\0';
    out.append(64, '\x01');
    // Frame: 8 bits, 8x8, one component with table 0.
    out += std::string("\xFF\xC0\x00\x0B\x08\x00\x08\x00\x08\x01\x01\x11\x00", 13);
    // The only DC coefficient of the only block: 8 * (grey - 128) with unit quantisation.
    int dc = 8 * (static_cast<int>(grey) - 128);
    int magnitude = dc < 0 ? -dc : dc;
    // The category is the number of bits the magnitude needs. Grey 128 gives 0, grey 200 gives 576
    // and so 10, and grey 0 gives -1024 and so 11, the largest category baseline allows.
    int category = 0;
    while ((1 << category) <= magnitude) ++category;
    // Huffman tables with one code each: the DC category, and end-of-block for AC.
    out += "\xFF\xC4";
    // 20 is 2 length bytes, 1 table byte, 16 code counts and 1 symbol. The first count is 1 and
    // the rest 0, so the single code is one 0 bit.
    put16(out, 20);
    out += '\x00';
    out += '\x01';
    out.append(15, '\0');
    out += static_cast<char>(category);
    out += "\xFF\xC4";
    put16(out, 20);
    out += '\x10';
    out += '\x01';
    out.append(15, '\0');
    out += '\0';
    out += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    JpegBits bits;
    bits.put(0, 1);  // the DC code
    if (category > 0) {
        // Negative values are sent as the low bits of dc - 1. Grey 100 gives -224 in category 8,
        // and the low 8 bits of -225 are 31, whose leading 0 tells the decoder the sign.
        unsigned value = dc >= 0 ? static_cast<unsigned>(dc) : static_cast<unsigned>(dc - 1);
        bits.put(value & ((1u << category) - 1), category);
    }
    bits.put(0, 1);  // end of block
    bits.finish();
    out += bits.out;
    out += "\xFF\xD9";
    return out;
}

std::string pngPicture(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::string_view comment) {
    std::string out("\x89PNG\r\n\x1A\n", 8);
    std::string header;
    put32(header, 8);
    put32(header, 8);
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
    pngChunk(out, "IHDR", header);
    std::string text("Comment");
    text += '\0';
    text.append(comment);
    pngChunk(out, "tEXt", text);
    std::string raw;
    for (int row = 0; row < 8; ++row) {
        // Each row starts with filter type 0, so raw holds 8 * 25 = 200 bytes.
        raw += '\0';
        for (int column = 0; column < 8; ++column) {
            raw += static_cast<char>(red);
            raw += static_cast<char>(green);
            raw += static_cast<char>(blue);
        }
    }
    std::string zlib("\x78\x01", 2);
    zlib += '\x01';  // one final stored block
    putLe16(zlib, static_cast<unsigned>(raw.size()));
    // A stored block repeats its length as a complement: 200 is written as C8 00 and then 37 FF.
    putLe16(zlib, static_cast<unsigned>(~raw.size() & 0xFFFF));
    zlib += raw;
    // The Adler sum covers the uncompressed rows and, unlike the block lengths, is written high
    // byte first.
    put32(zlib, adler32(raw));
    pngChunk(out, "IDAT", zlib);
    pngChunk(out, "IEND", "");
    return out;
}

std::string gifPicture(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::string_view comment) {
    std::string out("GIF89a", 6);
    putLe16(out, 8);
    putLe16(out, 8);
    out += '\x80';  // global colour table of two entries
    out += '\0';
    out += '\0';
    out += static_cast<char>(red);
    out += static_cast<char>(green);
    out += static_cast<char>(blue);
    out += std::string("\xFF\xFF\xFF", 3);
    // Comment extension, in sub-blocks of up to 255 bytes.
    out += "\x21\xFE";
    appendSubBlocks(out, comment.substr(0, 2000));
    out += '\x2C';
    putLe16(out, 0);
    putLe16(out, 0);
    putLe16(out, 8);
    putLe16(out, 8);
    out += '\0';
    // LZW with 2-bit minimum code size: clear (4), pixel, pixel, repeated, so every code stays 3 bits
    // wide; then end of information (5).
    out += '\x02';
    std::vector<unsigned> codes;
    // 32 pairs make the 64 pixels of the 8x8 image, all of them colour index 0.
    for (int pair = 0; pair < 32; ++pair) {
        codes.push_back(4);
        codes.push_back(0);
        codes.push_back(0);
    }
    codes.push_back(5);
    std::string data;
    unsigned accumulator = 0;
    int count = 0;
    for (unsigned code : codes) {
        // Codes are packed from the lowest bit up: 4, 0, 0 fill nine bits, which yields the byte
        // 0x04 and carries one bit over.
        accumulator |= code << count;
        count += 3;
        while (count >= 8) {
            data += static_cast<char>(accumulator & 0xFF);
            accumulator >>= 8;
            count -= 8;
        }
    }
    // The 97 codes take 291 bits, so 3 bits remain after 36 bytes and need a last, partly filled
    // byte.
    if (count > 0) data += static_cast<char>(accumulator & 0xFF);
    appendSubBlocks(out, data);
    out += '\x3B';
    return out;
}

}  // namespace kopirel::sim
