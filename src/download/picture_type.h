#pragma once
// Pure helpers of the picture download: type by first bytes, failed-download test, the
// per-title folder name.

#include <string>
#include <string_view>

namespace kopirel {

// The 49-byte transparent 1x1 GIF that picture hosts answer in place of a missing picture.
inline constexpr unsigned char kPlaceholderPictureBytes[49] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x91, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x02, 0x00, 0x2C,
    0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x54, 0x01, 0x00, 0x3B};
inline const std::string_view kPlaceholderPicture(reinterpret_cast<const char*>(kPlaceholderPictureBytes),
                                                  sizeof kPlaceholderPictureBytes);

// The file ending for the picture's bytes, judged by the hexadecimal text of its first ten
// bytes: "jpg", "gif", "png", ...; an unknown start gives those hex digits (at most ten) + ".JPG".
std::string pictureTypeOf(std::string_view bytes);

// True for a download that did not yield a picture: no bytes, exactly the placeholder GIF,
// or bytes whose text (up to the first zero byte) contains "404".
bool isFailedPicture(std::string_view bytes);

// The item's title without "/", "\", ".", "%", blanks, ":", tabs, double quotes, CR and LF: the
// name of the folder that holds its description pictures. Never names a parent folder or a nested one.
std::string titleFolderName(std::string_view title);

}  // namespace kopirel
