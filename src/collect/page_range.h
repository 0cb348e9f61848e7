#pragma once
// The page-range rules of the dialog "待列出宝贝数量太多！": one check that both the window's dialog
// and the console front end use, so the two accept and refuse exactly the same ranges.

#include <optional>
#include <string>
#include <string_view>

namespace kopirel {

// Most pages between the start and the end page of one crawl (so at most 36 pages are read).
inline constexpr int kMaxPageSpan = 35;

// A typed number read the way the dialog reads it: leading blanks skipped, then the leading
// decimal digits; empty or non-numeric text (a sign included) reads as 0. A number too large for
// an int reads as the largest int, so an enormous page count can never wrap round.
int readPageNumber(std::string_view text);

struct PageRange {
    int start = 0;
    int end = 0;
};

struct PageRangeCheck {
    bool accepted = false;
    std::string message;  // GBK; shown in red under the dialog's page boxes; "" when accepted
};

// Checks the start and end texts against the page total (lastPage). Refused with
// "起始页或结束页输入有误！请修改！" when end > total, start >= total, start < 1 or end < 1;
// else with "超始页大于结束页或间隔大于35页！请修改！" when end - start > 35 or end < start.
PageRangeCheck checkPageRange(std::string_view startText, std::string_view endText, int totalPages);

// The page-range dialog, shown when a crawl would read more than kMaxPageSpan pages. The window
// keeps its dialog open until checkPageRange accepts the typed range and returns that range; a
// front end that cannot ask returns nullopt, and then no page is read.
class PageRangePrompt {
public:
    virtual ~PageRangePrompt() = default;
    virtual std::optional<PageRange> askPageRange(int totalPages) = 0;
};

}  // namespace kopirel
