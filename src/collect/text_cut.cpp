#include "collect/text_cut.h"

#include "text/gbk.h"

namespace kopirel {

std::string textBetween(std::string_view text, std::string_view left, std::string_view right) {
    const std::size_t leftAt = gbkFind(text, left, 0, true);
    if (leftAt == kNotFound) return {};
    const std::size_t from = leftAt + left.size();
    const std::size_t rightAt = gbkFind(text, right, from, true);
    if (rightAt == kNotFound) return {};
    return std::string(text.substr(from, rightAt - from));
}

std::string textAfterLast(std::string_view text, std::string_view marker) {
    const std::size_t at = gbkFindLast(text, marker, true);
    if (at == kNotFound) return {};
    return std::string(text.substr(at + marker.size()));
}

}  // namespace kopirel
