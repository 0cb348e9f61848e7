#pragma once
// Web pages arrive in the charset their server chose. The engine reads them as GBK: a page is
// converted from the charset it declares (in its Content-Type header, else in a meta element of the
// document; a character GBK lacks becomes "?"), or from UTF-8 when it starts with the UTF-8
// byte-order mark; a page that declares nothing, GBK or GB2312 is taken as it is (the marketplace's
// own pages are GBK).

#include <string>
#include <string_view>

namespace kopirel {

// The charset a page declares, lower-cased: the "charset" parameter of `contentType`, else the
// first meta element before the body that names one (<meta charset=...> or
// <meta http-equiv="Content-Type" content="...; charset=...">); "" when neither does.
std::string declaredCharset(std::string_view contentType, std::string_view page);

// The value of the last Content-Type line of a response's header block (after redirects the block
// holds every answer's lines, and the last one belongs to the page); "" when there is none.
std::string contentTypeOf(std::string_view headerBlock);

// The page as GBK text (see above).
std::string pageTextAsGbk(std::string_view page, std::string_view contentType);

}  // namespace kopirel
