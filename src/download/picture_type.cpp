/*
 * Judges downloaded bytes by their content and reduces a title to a folder name, without touching
 * disk or network. The type is found by comparing hexadecimal text with a table of prefixes, while
 * the failure test works on the raw bytes, so neither needs the other's result.
 */
#include "download/picture_type.h"

#include <algorithm>
#include <cstddef>

#include "text/gbk.h"

namespace kopirel {

std::string pictureTypeOf(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 10); ++i) {
        // A plain char may be negative, and the shift would then give a negative index.
        const auto byte = static_cast<unsigned char>(bytes[i]);
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0F]);
    }
    struct Signature {
        std::string_view start;
        const char* type;
    };
    // The first matching prefix wins. Letters must be upper case like kDigits, and a prefix longer
    // than 20 digits could never match the ten bytes read.
    static constexpr Signature kSignatures[] = {
        {"FFD8", "jpg"},
        {"0000020000", "tga"},
        {"0000100000", "tga"},
        {"474946383961", "gif"},
        {"474946383761", "gif"},
        {"89504E47", "png"},
        {"424D", "bmp"},
        {"0A", "pcx"},
        {"4D4D", "tiff"},
        {"4949", "tiff"},
        {"0000010001002020", "ico"},
        {"0000020001002020", "cur"},
        {"464F524D", "iff"},
        {"52494646", "ani"},
    };
    const std::string_view text(hex);
    for (const auto& signature : kSignatures) {
        if (text.starts_with(signature.start)) return signature.type;
    }
    // Short input gives fewer digits: two unknown bytes 12 34 become "1234.JPG", and no bytes give
    // ".JPG".
    return hex.substr(0, 10) + ".JPG";
}

bool isFailedPicture(std::string_view bytes) {
    if (bytes.empty() || bytes == kPlaceholderPicture) return true;
    // Without a zero byte find returns npos, which min cuts to the full size; a leading zero byte
    // leaves an empty text.
    const std::string_view text = bytes.substr(0, std::min(bytes.size(), bytes.find('\0')));
    return gbkContains(text, "404");
}

std::string titleFolderName(std::string_view title) {
    // The double quote and the line ends go too: the folder's path stands inside the quoted
    // description field of the CSV row, where they would end the field or the row.
    return applyReplacements(std::string(title), {{"/", ""},
                                                  {"\\", ""},
                                                  {".", ""},
                                                  {"%", ""},
                                                  {" ", ""},
                                                  {":", ""},
                                                  {"\t", ""},
                                                  {"\"", ""},
                                                  {"\r", ""},
                                                  {"\n", ""}});
}

}  // namespace kopirel
