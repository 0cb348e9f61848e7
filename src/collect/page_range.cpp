/*
 * Turns page texts into numbers and checks a range against the page total; unreadable text becomes
 * 0, which the check refuses.
 */
#include "collect/page_range.h"

#include <climits>

namespace kopirel {

int readPageNumber(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() &&
           (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n')) {
        ++pos;
    }
    long long value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        value = value * 10 + (text[pos] - '0');
        // Stops before value can overflow; "99999999999" gives INT_MAX.
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

PageRangeCheck checkPageRange(std::string_view startText, std::string_view endText, int totalPages) {
    const int start = readPageNumber(startText);
    const int end = readPageNumber(endText);
    // The start must lie before the last page: of 40 pages, 39 to 40 passes but 40 to 40 is
    // refused.
    if (end > totalPages || start >= totalPages || start < 1 || end < 1) {
        return {false, "起始页或结束页输入有误！请修改！"};
    }
    // end - start cannot overflow here: both lie in 1..totalPages.
    if (end - start > kMaxPageSpan || end < start) {
        return {false, "超始页大于结束页或间隔大于35页！请修改！"};
    }
    return {true, {}};
}

}  // namespace kopirel
