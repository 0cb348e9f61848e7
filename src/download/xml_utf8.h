#pragma once
// UTF-8 -> GBK for whole replies. The mapping is the text toolkit's (utf8ToGbk), taken page by page
// (256 code points) into tables on first use, so a 200 KB reply converts in one pass without a
// converter per call. A character GBK cannot hold, and every invalid UTF-8 sequence, becomes "?".

#include <string>
#include <string_view>

namespace kopirel {

std::string utf8ToGbkFast(std::string_view utf8);
// The same conversion written to `out`, which has room for utf8.size() bytes (the result is never
// longer); returns the length written. Bytes of `out` past that length are left undefined.
std::size_t utf8ToGbkInto(std::string_view utf8, char* out);
// The same conversion of the `size` bytes at `text`, written over them (the result is never
// longer); returns the length written. The text goes through a small buffer a piece at a time,
// each piece cut where a character starts, so a reply is converted without a second copy of it.
std::size_t utf8ToGbkInPlace(char* text, std::size_t size, std::size_t pieceBytes = 64 * 1024);

}  // namespace kopirel
