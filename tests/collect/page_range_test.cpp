/*
 * Checks how a typed page range is judged: readPageNumber turns text into a number, with 0 for
 * anything unusable, and checkPageRange accepts a start and end against the page total or gives
 * the message for the user.
 */
#include "collect/page_range.h"

#include <gtest/gtest.h>

#include <climits>

namespace kopirel {
namespace {

// Blanks around the digits are ignored and reading stops at the first other character. A minus
// sign is no digit, so "-5" gives 0, and a number too large for int becomes INT_MAX.
TEST(ReadPageNumber, readsLeadingDigitsOnly) {
    EXPECT_EQ(readPageNumber("12"), 12);
    EXPECT_EQ(readPageNumber(" 12 "), 12);
    EXPECT_EQ(readPageNumber("12abc"), 12);
    EXPECT_EQ(readPageNumber(""), 0);
    EXPECT_EQ(readPageNumber("abc"), 0);
    EXPECT_EQ(readPageNumber("-5"), 0);
    EXPECT_EQ(readPageNumber("99999999999999999999999999"), INT_MAX);
}

struct RangeCase {
    const char* start;
    const char* end;
    int total;
    bool accepted;
    const char* message;
};

TEST(CheckPageRange, acceptsAtMostThirtySixPagesWithinTotal) {
    const char* wrong = "起始页或结束页输入有误！请修改！";
    const char* span = "超始页大于结束页或间隔大于35页！请修改！";
    // End minus start may be at most 35, so 1 to 36 passes and 1 to 37 does not. The limits are
    // checked before the span: 1 to 41 of 40 breaks both and gets the first message.
    const RangeCase cases[] = {
        {"1", "36", 40, true, ""},
        {"10", "20", 40, true, ""},
        {"1", "40", 40, false, span},
        {"1", "37", 40, false, span},
        {"5", "3", 40, false, span},
        {"40", "40", 40, false, wrong},  // a start equal to the total is refused
        {"39", "40", 40, true, ""},
        {"1", "41", 40, false, wrong},
        {"0", "10", 40, false, wrong},
        {"", "10", 40, false, wrong},
        {"abc", "10", 40, false, wrong},
        {"3", "", 40, false, wrong},
        {"2147483647", "2147483647", INT_MAX, false, wrong},
        {"2147483600", "2147483635", INT_MAX, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " to " + c.end);
        const PageRangeCheck check = checkPageRange(c.start, c.end, c.total);
        EXPECT_EQ(check.accepted, c.accepted);
        EXPECT_EQ(check.message, c.message);
    }
}

}  // namespace
}  // namespace kopirel
