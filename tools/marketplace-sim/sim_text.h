#pragma once

// Small text helpers of the loopback marketplace. The simulator is compiled as UTF-8 and keeps its texts
// in UTF-8; pages that the marketplace serves in GBK are converted at the edge with gbkFromUtf8.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kopirel::sim {

// MD5 of the bytes as 32 hexadecimal digits, lower or upper case.
std::string md5Hex(std::string_view bytes, bool upperCase = false);

// UTF-8 to GBK through iconv; a character that GBK cannot hold becomes "?".
std::string gbkFromUtf8(std::string_view utf8);

// %XX sequences decoded; "+" stands for a blank, as a servlet container reads a query.
std::string percentDecode(std::string_view text);
// Percent-encodes every byte but letters, digits and "-._~".
std::string percentEncodeText(std::string_view text);

// Name/value pairs of a query string or form body, in the order they came, values decoded.
std::vector<std::pair<std::string, std::string>> parsePairs(std::string_view text);

// The value of the first pair with that name, or "".
std::string pairValue(const std::vector<std::pair<std::string, std::string>>& pairs, std::string_view name);
bool hasPair(const std::vector<std::pair<std::string, std::string>>& pairs, std::string_view name);

// Escapes &, <, > and double quotes for XML character data and HTML attribute values.
std::string xmlEscape(std::string_view text);

// Deterministic 64-bit mixing (splitmix64) used for every generated value.
std::uint64_t mix64(std::uint64_t value);
std::uint64_t mixKey(std::uint64_t seed, std::string_view key);

// A small deterministic random source.
class Random {
public:
    explicit Random(std::uint64_t seed) : state(seed) {}
    std::uint64_t next();
    // An integer from low to high, both included.
    long long between(long long low, long long high);
    // True with the given probability.
    bool chance(double probability);
    template <class T>
    const T& pick(const std::vector<T>& values) {
        return values[static_cast<std::size_t>(between(0, static_cast<long long>(values.size()) - 1))];
    }

private:
    std::uint64_t state;
};

// A fraction from 0 (included) to 1 (excluded) read from a hash value.
double unitFraction(std::uint64_t hash);

}  // namespace kopirel::sim
