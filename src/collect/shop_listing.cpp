#include "collect/shop_listing.h"

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <exception>
#include <iterator>

#include <boost/regex.hpp>

#include "collect/text_cut.h"
#include "text/gbk.h"

namespace kopirel {
namespace {

// "\n" in these patterns is a line feed of the pattern itself.
constexpr std::array<ShopTemplate, 5> kTemplates{{
    {"普通", "<a target=\"_blank\" href=\"(.*?)\" class=\"permalink\" style=\"\">\n(.*?)\n\\s*</a>",
     "&yen;</s><strong>(.*?)</strong>\n", ItemIdRule::BetweenIdAndAmpersand, 2},
    {"旺铺", "<a class=\"item-name\" href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
     "<span class=\"c-price\">(.*?)</span>", ItemIdRule::Capture1, 2},
    {"店铺街", "<a title=\"(.*?)\"  href=\".*?id=(.*?)\" target=\"_blank\">", "<strong>(.*?) 元</strong>",
     ItemIdRule::Capture2, 1},
    {"新天猫", "<a class=\"item-name\"[\\s\\S]*?href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
     "<span class=\"c-price\">(.*?)</span>", ItemIdRule::Capture1BeforeAmpersand, 2},
    {"新天猫", "<a class=item-name[\\s\\S]*?href=\".*?id=(.*?)\" .*?>(.*?)</a>",
     "<span class=c-price>(.*?)</span>", ItemIdRule::Capture1BeforeAmpersand, 2},
}};

struct CompiledTemplate {
    boost::regex item;
    boost::regex price;
};

const std::array<CompiledTemplate, 5>& compiledTemplates() {
    // Perl syntax ignores case here; "." matches a line feed in Perl mode unless no_mod_s is set.
    constexpr auto kFlags = boost::regex::perl | boost::regex::icase;
    static const std::array<CompiledTemplate, 5> compiled = [] {
        std::array<CompiledTemplate, 5> all;
        for (std::size_t i = 0; i < kTemplates.size(); ++i) {
            all[i].item.assign(kTemplates[i].itemPattern, kFlags);
            all[i].price.assign(kTemplates[i].pricePattern, kFlags);
        }
        return all;
    }();
    return compiled;
}

using Captures = std::vector<std::array<std::string, 2>>;

// Lazy groups like "(.*?)" scan to the end of the text from every opening that is never closed,
// so on hostile markup the matcher's own complexity limit comes far too late (minutes on 1 MB).
// The matcher therefore reads the text through this iterator, which counts every character
// access against a budget shared by one search and stops the search when the budget runs out.
// Below the budget the results are exactly those of plain pointers.
struct MatchBudgetExceeded {};

class BudgetedIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    BudgetedIterator() = default;
    BudgetedIterator(const char* start, long long* sharedBudget) : at(start), budget(sharedBudget) {}

    reference operator*() const {
        if (--*budget < 0) throw MatchBudgetExceeded{};
        return *at;
    }
    reference operator[](difference_type n) const { return *(*this + n); }
    pointer operator->() const { return &**this; }
    BudgetedIterator& operator++() {
        ++at;
        return *this;
    }
    BudgetedIterator operator++(int) {
        auto old = *this;
        ++at;
        return old;
    }
    BudgetedIterator& operator--() {
        --at;
        return *this;
    }
    BudgetedIterator operator--(int) {
        auto old = *this;
        --at;
        return old;
    }
    BudgetedIterator& operator+=(difference_type n) {
        at += n;
        return *this;
    }
    BudgetedIterator& operator-=(difference_type n) {
        at -= n;
        return *this;
    }
    friend BudgetedIterator operator+(BudgetedIterator it, difference_type n) { return it += n; }
    friend BudgetedIterator operator+(difference_type n, BudgetedIterator it) { return it += n; }
    friend BudgetedIterator operator-(BudgetedIterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const BudgetedIterator& a, const BudgetedIterator& b) {
        return a.at - b.at;
    }
    friend bool operator==(const BudgetedIterator& a, const BudgetedIterator& b) { return a.at == b.at; }
    friend auto operator<=>(const BudgetedIterator& a, const BudgetedIterator& b) { return a.at <=> b.at; }
    const char* base() const { return at; }

private:
    const char* at = nullptr;
    long long* budget = nullptr;
};

// Character accesses one pattern may make on one listing part: a real listing page of a few
// hundred kilobytes needs a few million; hostile markup is given up after a fraction of a second.
constexpr long long kMatchStepBudget = 50'000'000;

// All matches with their first two captures; false when the matcher gave up.
bool findAll(const boost::regex& pattern, std::string_view text, Captures& out) {
    out.clear();
    long long budget = kMatchStepBudget;
    const BudgetedIterator begin(text.data(), &budget);
    const BudgetedIterator end(text.data() + text.size(), &budget);
    try {
        for (boost::regex_iterator<BudgetedIterator> it(begin, end, pattern), last; it != last; ++it) {
            const auto& m = *it;
            std::array<std::string, 2> captures;
            for (std::size_t g = 1; g <= 2 && g < m.size(); ++g) {
                if (m[g].matched) captures[g - 1].assign(m[g].first.base(), m[g].second.base());
            }
            out.push_back(std::move(captures));
        }
        return true;
    } catch (const MatchBudgetExceeded&) {
        out.clear();
        return false;
    } catch (const std::exception&) {
        // boost::regex_error (error_complexity, error_stack): the matcher's own limits.
        out.clear();
        return false;
    }
}

std::string itemIdFrom(const ShopTemplate& layout, const std::array<std::string, 2>& captures) {
    switch (layout.idRule) {
        case ItemIdRule::BetweenIdAndAmpersand:
            return textBetween(captures[0], "id=", "&");
        case ItemIdRule::Capture1:
            return captures[0];
        case ItemIdRule::Capture2:
            return captures[1];
        case ItemIdRule::Capture1BeforeAmpersand: {
            const std::size_t amp = captures[0].find('&');
            return amp == std::string::npos ? captures[0] : captures[0].substr(0, amp);
        }
    }
    return {};
}

}  // namespace

std::span<const ShopTemplate> shopTemplates() {
    return kTemplates;
}

std::string_view narrowListing(std::string_view page) {
    static const std::string_view kSortMarker = "排序";
    const std::size_t sortAt = gbkFind(page, kSortMarker);
    // The listing starts one byte after the start of "排序"; the patterns are ASCII, so the lone
    // trail byte left at its front cannot take part in a match. "到第" is searched from the end of
    // "排序" so the search stays on character boundaries.
    const std::size_t start = sortAt == kNotFound ? 0 : sortAt + 1;
    const std::size_t searchFrom = sortAt == kNotFound ? 0 : sortAt + kSortMarker.size();
    const std::size_t endAt = gbkFind(page, "到第", searchFrom);
    if (endAt == kNotFound) return {};
    return page.substr(start, endAt - start);
}

ListingResult readListing(std::string_view listing) {
    ListingResult result;
    const auto& compiled = compiledTemplates();
    Captures itemMatches;
    for (std::size_t i = 0; i < kTemplates.size(); ++i) {
        if (!findAll(compiled[i].item, listing, itemMatches)) {
            result.gaveUp.push_back(&kTemplates[i]);
            continue;
        }
        if (itemMatches.empty()) continue;
        const ShopTemplate& layout = kTemplates[i];
        result.layout = &layout;
        Captures priceMatches;
        if (!findAll(compiled[i].price, listing, priceMatches)) result.gaveUp.push_back(&layout);
        // Prices pair with items by position; items beyond the last price get "".
        for (std::size_t j = 0; j < itemMatches.size(); ++j) {
            std::string id = itemIdFrom(layout, itemMatches[j]);
            if (id.empty()) continue;
            ListingItem item;
            item.title = itemMatches[j][layout.titleCapture - 1];
            item.price = j < priceMatches.size() ? priceMatches[j][0] : std::string();
            item.itemId = std::move(id);
            result.items.push_back(std::move(item));
        }
        break;
    }
    return result;
}

ListingResult readBrowserListing(const BrowserDocument& page) {
    ListingResult served = readListing(narrowListing(page.served));
    if (served.layout != nullptr) return served;
    ListingResult built = readListing(narrowListing(page.outerHtml));
    for (const ShopTemplate* layout : served.gaveUp) {
        if (std::find(built.gaveUp.begin(), built.gaveUp.end(), layout) == built.gaveUp.end()) {
            built.gaveUp.push_back(layout);
        }
    }
    return built;
}

}  // namespace kopirel
