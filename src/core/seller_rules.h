#pragma once
// The seller's rules: how a copied item is changed before it goes into the package (its price,
// its title, its stock) and whether adding to the list skips items already listed. They live in
// their own file beside the settings, options/rules.ini (GBK INI), are loaded with the settings
// and saved by "保存配置". Every rule is off by default; with every rule off nothing changes.
//
// Order of the steps for one item (download/item_record.cpp applies them):
//  - title: the cleaned title, then each replacement of the table in order (each on the result of
//    the one before; an empty "to" deletes), then each deleted word, then prefix + title + suffix,
//    then "*", "|", "<", ">", "?" become blanks as in every title, then the cut to
//    kTitleLimitBytes on a character boundary. A title that the rules leave blank keeps its
//    cleaned text;
//  - price (the item price and the price of every SKU): price × factor + amount, computed exactly
//    in decimal, then rounded (see PriceRounding). A price that does not read as a number, or
//    whose result is not above 0, is left as it is (the caller logs it);
//  - stock: the item quantity and the quantity of every SKU become the fixed quantity.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kopirel {

// The marketplace's title limit: 60 bytes, 30 Chinese characters.
inline constexpr std::size_t kTitleLimitBytes = 60;
// The most a title may grow to while the rules are applied to it.
inline constexpr std::size_t kTitleWorkLimitBytes = 4096;

// How a ruled price is rounded. Halves round up (away from zero). The two "ending" modes first
// round to 0.01, then go up to the next price that ends so (a price already ending so stays), so
// the seller's margin is never cut by the rounding.
enum class PriceRounding {
    Cent = 1,   // to 0.01, written with two decimals: "23.99", "24.00"
    Whole = 2,  // to a whole unit, written without decimals: "24"
    End9 = 3,   // up to n.9: 20.00 -> "20.9", 19.90 -> "19.9"
    End99 = 4,  // up to n.99: 20.00 -> "20.99", 19.99 -> "19.99"
};

struct TitleReplacement {
    std::string from;  // GBK; an empty "from" changes nothing
    std::string to;    // GBK; empty deletes
    bool operator==(const TitleReplacement&) const = default;
};

// Decimal numbers are kept in millionths, so 1.2 is 1'200'000.
struct SellerRules {
    bool priceOn = false;
    std::int64_t priceFactorMicros = 1'000'000;
    std::int64_t priceAmountMicros = 0;
    PriceRounding priceRounding = PriceRounding::Cent;

    bool titleOn = false;
    std::vector<TitleReplacement> titleReplacements;
    std::vector<std::string> titleDeletedWords;
    std::string titlePrefix;
    std::string titleSuffix;

    bool stockOn = false;
    std::int64_t stockQuantity = 0;

    bool skipDuplicates = false;

    bool operator==(const SellerRules&) const = default;
};

// Limits of what the rules accept.
inline constexpr std::int64_t kMaxStockQuantity = 999'999'999;
inline constexpr std::int64_t kMaxPriceFactorMicros = 1'000'000'000;  // a factor up to 1000
// The marketplace's highest price, 100,000,000 yuan. An amount beyond it either way only makes
// prices absurd, so the rules refuse it.
inline constexpr std::int64_t kMaxMarketPriceMicros = 100'000'000LL * 1'000'000;
inline constexpr std::int64_t kMaxPriceAmountMicros = kMaxMarketPriceMicros;
// The most title replacements and deleted words that the rules file keeps.
inline constexpr std::size_t kMaxTitleRuleEntries = 1000;

// True when the factor and the amount are within the limits above.
bool priceFactorAccepted(std::int64_t micros);
bool priceAmountAccepted(std::int64_t micros);

// Reads a decimal number ("12", "12.5", ".5", "-3" when `allowNegative`; blanks around it are
// allowed) with at most 6 decimals and 12 whole digits into millionths. False for anything else.
bool parseDecimalMicros(std::string_view text, std::int64_t& micros, bool allowNegative);
// The shortest decimal text of a number in millionths: "1.2", "0", "-5", "0.000001".
std::string decimalText(std::int64_t micros);

// What the price rule makes of one price.
enum class PriceRuleOutcome { Ruled, NotANumber, NotAboveZero, AboveHighest };
// Rules `price` (a GBK/ASCII text) into `ruled`; anything but Ruled leaves `ruled` as it was.
// AboveHighest: the result is above kMaxMarketPriceMicros. Ignores priceOn (the caller checks it).
PriceRuleOutcome rulePrice(std::string_view price, const SellerRules& rules, std::string& ruled);
// The ruled price of `price`, or nullopt when rulePrice gives anything but Ruled.
std::optional<std::string> ruledPrice(std::string_view price, const SellerRules& rules);
// Rules every price of one item (its price and each SKU price) or none: when one of them gives
// anything but Ruled, `prices` stays as it was, `refused` is that price and its outcome is
// returned, so an item never ends up with some prices ruled and others not.
PriceRuleOutcome ruleItemPrices(std::vector<std::string>& prices, const SellerRules& rules,
                                std::string& refused);

// "*", "|", "<", ">", "?" become one blank each: the marks that no title keeps.
std::string blankTitleMarks(std::string_view title);
// The ruled title of an already cleaned title (the steps in the header comment). Ignores titleOn.
std::string ruledTitle(std::string_view cleanedTitle, const SellerRules& rules);
// The same; `bounded` tells whether the title grew past kTitleWorkLimitBytes on the way (rules
// such as "K=KK" double it at every step) and was cut there, on a character boundary, before
// the next step. The result is cut to kTitleLimitBytes anyway; the bound keeps the work and the
// memory of a few rules from growing without end.
std::string ruledTitle(std::string_view cleanedTitle, const SellerRules& rules, bool& bounded);

// The text names of the rounding modes, in the rules file and on the console: "0.01", "1",
// "0.9", "0.99". nullopt for any other text.
std::optional<PriceRounding> priceRoundingFromText(std::string_view text);
const char* priceRoundingText(PriceRounding rounding);

// The rules and their file. Any thread may read current() (a copy taken under a lock); the
// window thread sets, loads and saves.
class SellerRulesStore {
public:
    explicit SellerRulesStore(std::filesystem::path rulesPath) : file(std::move(rulesPath)) {}

    const std::filesystem::path& path() const { return file; }
    SellerRules current() const;
    void set(SellerRules value);

    // Reads the file; a missing file, or a key missing or unreadable, gives that rule's default.
    // A file that is there but cannot be read gives every default too, and loadFailed() says so
    // until a later load reads it.
    void load();
    bool loadFailed() const { return unreadableAtLoad; }
    // Writes the whole file at once (a temporary file, then rename), creating its folder when
    // missing. False when it could not be written, and, without writing, when the file is there
    // but cannot be read or could not be read at the last load (its rules were never seen).
    bool save() const;

private:
    std::filesystem::path file;
    mutable std::mutex lock;
    SellerRules rules;
    bool unreadableAtLoad = false;
};

// Texts of the rules are single lines: CR and LF become blanks.
std::string singleLineText(std::string_view text);

}  // namespace kopirel
