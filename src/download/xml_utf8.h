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

}  // namespace kopirel
