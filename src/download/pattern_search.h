#pragma once
// Regular-expression search over a GBK text, as the picture passes use it.

#include <string>
#include <string_view>
#include <vector>

#include <boost/regex.hpp>

namespace kopirel {

// Finds all matches of a Perl-syntax pattern, ignoring letter case, with "." matching any
// byte but a line feed, and keeps group 1 of each. Each worker owns one; not shared
// between threads. The last compiled pattern is kept, so repeated passes compile once.
class PatternSearch {
public:
    // Searches the whole text and returns the number of matches (0 for a pattern that
    // does not compile).
    int findAll(std::string_view pattern, std::string_view text);
    // Group 1 of match k, counted from 1; "" for k out of range or a group that did not take part.
    std::string capture(int k) const;

private:
    std::string compiledPattern;
    boost::regex expression;
    bool compiled = false;
    std::vector<std::string> captures;
};

}  // namespace kopirel
