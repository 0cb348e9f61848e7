/*
 * Runs a regular expression over a text and keeps group 1 of the matches until the next search
 * clears them. Captures are copies, so a caller may change the searched text while still reading
 * them.
 */
#include "download/pattern_search.h"

namespace kopirel {

int PatternSearch::findAll(std::string_view pattern, std::string_view text) {
    captures.clear();
    // A pattern that failed to compile is tried again even when it is unchanged.
    if (!compiled || pattern != compiledPattern) {
        compiledPattern.assign(pattern);
        try {
            expression.assign(compiledPattern,
                              boost::regex::perl | boost::regex::icase | boost::regex::no_mod_s);
            compiled = true;
        } catch (const boost::regex_error&) {
            compiled = false;
            return 0;
        }
    }
    try {
        boost::cregex_iterator it(text.data(), text.data() + text.size(), expression);
        for (const boost::cregex_iterator end; it != end; ++it) {
            // An unmatched group still takes a slot, keeping match numbers aligned with the count.
            const auto& group = (*it)[1];
            captures.emplace_back(group.matched ? group.str() : std::string());
        }
    } catch (const std::runtime_error&) {
        // Boost gives up on pathological backtracking; the matches found so far stand.
    }
    return static_cast<int>(captures.size());
}

std::string PatternSearch::capture(int k) const {
    if (k < 1 || k > static_cast<int>(captures.size())) return {};
    return captures[static_cast<std::size_t>(k) - 1];
}

}  // namespace kopirel
