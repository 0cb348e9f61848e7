#pragma once

// Picture bytes of the loopback picture host: small valid JPEG, PNG and GIF files of one colour, each
// carrying its name in a comment so that every address has bytes of its own, and the marketplace's
// 1x1 transparent placeholder GIF that stands in for a missing picture.

#include <cstdint>
#include <string>
#include <string_view>

namespace kopirel::sim {

// The 49-byte placeholder the marketplace answers for a picture it no longer has.
std::string placeholderPicture();

// An 8x8 grey JPEG (baseline, one component).
std::string jpegPicture(std::uint8_t grey, std::string_view comment);
// An 8x8 RGB PNG.
std::string pngPicture(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::string_view comment);
// An 8x8 GIF89a of one colour.
std::string gifPicture(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::string_view comment);

}  // namespace kopirel::sim
