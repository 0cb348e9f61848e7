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

// Reads a decimal number ("12", "12.5", ".5", "-3" when `allowNegative`; blanks around it are
// allowed) with at most 6 decimals and 12 whole digits into millionths. False for anything else.
bool parseDecimalMicros(std::string_view text, std::int64_t& micros, bool allowNegative);
// The shortest decimal text of a number in millionths: "1.2", "0", "-5", "0.000001".
std::string decimalText(std::int64_t micros);

// The ruled price of `price` (a GBK/ASCII text), or nullopt when it is left as it is: it does not
// read as a number, or the result is not above 0. Ignores priceOn (the caller checks it).
std::optional<std::string> ruledPrice(std::string_view price, const SellerRules& rules);

// "*", "|", "<", ">", "?" become one blank each: the marks that no title keeps.
std::string blankTitleMarks(std::string_view title);
// The ruled title of an already cleaned title (the steps in the header comment). Ignores titleOn.
std::string ruledTitle(std::string_view cleanedTitle, const SellerRules& rules);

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
    void set(SellerRules rules);

    // Reads the file; a missing file, or a key missing or unreadable, gives that rule's default.
    void load();
    // Writes the whole file at once (a temporary file, then rename), creating its folder when
    // missing. False when it could not be written.
    bool save() const;

private:
    std::filesystem::path file;
    mutable std::mutex lock;
    SellerRules rules;
};

// Texts of the rules are single lines: CR and LF become blanks.
std::string singleLineText(std::string_view text);

}  // namespace kopirel
