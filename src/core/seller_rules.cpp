#include "core/seller_rules.h"

#include <charconv>
#include <system_error>

#include "core/ini_file.h"
#include "text/gbk.h"
#include "text/native_path.h"

namespace kopirel {

namespace {

// Products of two numbers in millionths need more than 64 bits.
__extension__ using Wide = __int128;

// Decimals are held as counts of millionths: 1.5 is 1,500,000. Multiplying two of them gives the
// 1e-12 scale, where one unit is 1e12 and a cent 1e10.
constexpr std::int64_t kMicro = 1'000'000;
constexpr Wide kUnit = Wide(kMicro) * kMicro;  // one unit in the 1e-12 scale of a product
constexpr Wide kCent = kUnit / 100;

// Halves move away from zero: 2.345 units in cents is 234.5 and gives 235, and -234.5 gives -235.
// The sign is handled apart because integer division cuts towards zero.
Wide roundHalfUp(Wide value, Wide unit) {
    return value >= 0 ? (value + unit / 2) / unit : -((-value + unit / 2) / unit);
}

// Smallest integer not below a / b, for b > 0.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    // ceilDiv(145, 100) is 244 / 100 = 2; ceilDiv(-45, 100) is 0, since division already cuts a
    // negative quotient upwards.
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

std::string twoDigits(std::int64_t n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

}  // namespace

// Parses a plain decimal without rounding: "12.5" gives 12,500,000. More than six decimals are
// refused rather than cut, and micros is untouched on failure.
bool parseDecimalMicros(std::string_view text, std::int64_t& micros, bool allowNegative) {
    const std::string trimmed = trimBlanks(text);
    std::string_view s = trimmed;
    bool negative = false;
    if (allowNegative && !s.empty() && s.front() == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    const std::size_t dot = s.find('.');
    const std::string_view whole = s.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    const auto allDigits = [](std::string_view part) {
        return part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // One side of the point may be missing, so ".5" and "5." pass, while an empty text, "." and
    // "-" do not.
    if (whole.empty() && fraction.empty()) return false;
    // A second point lands in fraction and fails the digit test. Twelve whole digits and six
    // decimals stay below 1e18 millionths, which fits 64 bits.
    if (!allDigits(whole) || !allDigits(fraction) || whole.size() > 12 || fraction.size() > 6) return false;
    std::int64_t value = 0;
    for (char c : whole) value = value * 10 + (c - '0');
    std::int64_t fractionMicros = 0;
    for (std::size_t i = 0; i < 6; ++i)
        fractionMicros = fractionMicros * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    value = value * kMicro + fractionMicros;
    micros = negative ? -value : value;
    return true;
}

std::string decimalText(std::int64_t micros) {
    const bool negative = micros < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(micros) : static_cast<std::uint64_t>(micros);
    std::string text = (negative ? "-" : "") + std::to_string(magnitude / kMicro);
    // Adding a million keeps the leading zeros: 1,050,000 leaves 50,000, which becomes "1050000",
    // then "050000" and, without its end zeros, "05", so the text is 1.05.
    std::string fraction = std::to_string(magnitude % kMicro + kMicro).substr(1);  // six digits
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) text += "." + fraction;
    return text;
}

bool priceFactorAccepted(std::int64_t micros) {
    return micros >= 0 && micros <= kMaxPriceFactorMicros;
}

bool priceAmountAccepted(std::int64_t micros) {
    return micros >= -kMaxPriceAmountMicros && micros <= kMaxPriceAmountMicros;
}

PriceRuleOutcome rulePrice(std::string_view price, const SellerRules& rules, std::string& ruled) {
    std::int64_t micros = 0;
    if (!parseDecimalMicros(price, micros, false)) return PriceRuleOutcome::NotANumber;
    // The amount is raised by kMicro to match the scale of the product. Price 10, factor 1.2 and
    // amount 0.5 give 1.25e13, that is 12.5 units, written as 13 under Whole and 12.50 under Cent.
    const Wide value = Wide(micros) * rules.priceFactorMicros + Wide(rules.priceAmountMicros) * kMicro;
    if (rules.priceRounding == PriceRounding::Whole) {
        const auto units = static_cast<std::int64_t>(roundHalfUp(value, kUnit));
        if (units <= 0) return PriceRuleOutcome::NotAboveZero;
        if (Wide(units) * kMicro > kMaxMarketPriceMicros) return PriceRuleOutcome::AboveHighest;
        ruled = std::to_string(units);
        return PriceRuleOutcome::Ruled;
    }
    const auto cents = static_cast<std::int64_t>(roundHalfUp(value, kCent));
    // Checked before the endings are applied, which would otherwise lift a price of zero to 0.9 or
    // 0.99.
    if (cents <= 0) return PriceRuleOutcome::NotAboveZero;
    switch (rules.priceRounding) {
        case PriceRounding::End9:
            // Goes up to the nearest .9 not below the price: 1250 cents give ceilDiv(1160, 100) =
            // 12 and 12.9, and 1295 cents give ceilDiv(1205, 100) = 13 and 13.9.
            ruled = std::to_string(ceilDiv(cents - 90, 100)) + ".9";
            break;
        case PriceRounding::End99:
            ruled = std::to_string(ceilDiv(cents - 99, 100)) + ".99";
            break;
        default:
            ruled = std::to_string(cents / 100) + "." + twoDigits(cents % 100);
            break;
    }
    // The rounding may go up to the next ending, so the written text is what is compared.
    std::int64_t written = 0;
    if (!parseDecimalMicros(ruled, written, false) || written > kMaxMarketPriceMicros) {
        ruled.clear();
        return PriceRuleOutcome::AboveHighest;
    }
    return PriceRuleOutcome::Ruled;
}

std::optional<std::string> ruledPrice(std::string_view price, const SellerRules& rules) {
    std::string ruled;
    if (rulePrice(price, rules, ruled) != PriceRuleOutcome::Ruled) return std::nullopt;
    return ruled;
}

// Rules an item's prices all or none: the results gather in a second list, which replaces prices
// only after the last one passed. On a refusal prices is unchanged and refused holds the text that
// failed.
PriceRuleOutcome ruleItemPrices(std::vector<std::string>& prices, const SellerRules& rules,
                                std::string& refused) {
    std::vector<std::string> ruled(prices.size());
    for (std::size_t i = 0; i < prices.size(); ++i) {
        if (const PriceRuleOutcome outcome = rulePrice(prices[i], rules, ruled[i]);
            outcome != PriceRuleOutcome::Ruled) {
            refused = prices[i];
            return outcome;
        }
    }
    prices = std::move(ruled);
    return PriceRuleOutcome::Ruled;
}

std::string blankTitleMarks(std::string_view title) {
    static const std::vector<Replacement> kMarks = {
        {"*", " "}, {"|", " "}, {"<", " "}, {">", " "}, {"?", " "}};
    return applyReplacements(std::string(title), kMarks);
}

namespace {

// replaceAll that stops building once the result is longer than `limit` and then cuts it to
// `limit` on a character boundary. The result is built from the left, so what it keeps is exactly
// the start of replaceAll's result.
std::string replaceAllUpTo(std::string_view text, std::string_view from, std::string_view to,
                           std::size_t limit, bool& bounded) {
    std::string out;
    // An empty search text would not move start past a match, so the text is only copied and then
    // cut; ruledTitle uses this to bound its input.
    if (from.empty()) {
        out = text;
    } else {
        std::size_t start = 0;
        // With limit 4, replacing X by -- in aXbXcX builds a--, then a--b--, stops there at 6
        // bytes and is cut to a--b.
        for (std::size_t pos = gbkFind(text, from); pos != kNotFound && out.size() <= limit;
             pos = gbkFind(text, from, start)) {
            out.append(text.substr(start, pos - start));
            out.append(to);
            start = pos + from.size();
        }
        if (out.size() <= limit) out.append(text.substr(start));
    }
    if (out.size() > limit) {
        out.resize(gbkPrefix(out, limit).size());
        // Set but never cleared here, so one flag gathers the outcome of several calls.
        bounded = true;
    }
    return out;
}

}  // namespace

std::string ruledTitle(std::string_view cleanedTitle, const SellerRules& rules) {
    bool bounded = false;
    return ruledTitle(cleanedTitle, rules, bounded);
}

// Each replacement works on the result of the one before it, so A to B followed by B to C turns A
// into C. The input and each result are cut to the work limit, because a replacement can multiply
// the length. bounded reports those cuts, not the final one to kTitleLimitBytes.
std::string ruledTitle(std::string_view cleanedTitle, const SellerRules& rules, bool& bounded) {
    bounded = false;
    std::string title = replaceAllUpTo(cleanedTitle, {}, {}, kTitleWorkLimitBytes, bounded);
    for (const TitleReplacement& r : rules.titleReplacements) {
        title = replaceAllUpTo(title, r.from, r.to, kTitleWorkLimitBytes, bounded);
    }
    for (const std::string& word : rules.titleDeletedWords) title = replaceAll(title, word, "");
    // Prefix and suffix join after the replacements and deletions, which thus leave them alone.
    // The cut takes from the right, so an overlong title loses its suffix first.
    title = std::string(
        gbkPrefix(blankTitleMarks(rules.titlePrefix + title + rules.titleSuffix), kTitleLimitBytes));
    // Rules that leave only blanks are dropped for this title, and the cleaned title comes back as
    // it was.
    if (trimBlanksAndFullWidth(title).empty()) return std::string(cleanedTitle);
    return title;
}

// Compares with priceRoundingText, so both directions share one table. A new rounding has to join
// the list here and the switch there, whose default would save it as 0.01.
std::optional<PriceRounding> priceRoundingFromText(std::string_view text) {
    for (PriceRounding r :
         {PriceRounding::Cent, PriceRounding::Whole, PriceRounding::End9, PriceRounding::End99}) {
        if (text == priceRoundingText(r)) return r;
    }
    return std::nullopt;
}

const char* priceRoundingText(PriceRounding rounding) {
    switch (rounding) {
        case PriceRounding::Whole:
            return "1";
        case PriceRounding::End9:
            return "0.9";
        case PriceRounding::End99:
            return "0.99";
        default:
            return "0.01";
    }
}

// Each line break character becomes one blank. An INI value ends with its line, so a break inside
// it would turn the rest into lines of their own.
std::string singleLineText(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return line;
}

SellerRules SellerRulesStore::current() const {
    std::lock_guard guard(lock);
    return rules;
}

void SellerRulesStore::set(SellerRules value) {
    for (TitleReplacement& r : value.titleReplacements) {
        r.from = singleLineText(r.from);
        r.to = singleLineText(r.to);
    }
    for (std::string& word : value.titleDeletedWords) word = singleLineText(word);
    value.titlePrefix = singleLineText(value.titlePrefix);
    value.titleSuffix = singleLineText(value.titleSuffix);
    std::lock_guard guard(lock);
    rules = std::move(value);
}

namespace {

bool onValue(const IniSnapshot& ini, const char* section, const char* key) {
    return ini.read(section, key) == "1";
}

// Text that is not a whole non-negative number, such as "12a", "-3" or an overflowing one, counts
// as 0. The cap bounds the read loops in load whatever the file says.
int countValue(const IniSnapshot& ini, const char* section, const char* key) {
    const std::string text = ini.read(section, key);
    int count = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (ec != std::errc() || end != text.data() + text.size() || count < 0) return 0;
    return std::min(count, static_cast<int>(kMaxTitleRuleEntries));
}

// Text values are written between double quotes, which the reader takes off again, so blanks at
// their ends survive.
std::string quotedValue(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Collects the file's text in memory so that save can write it in one go. It escapes nothing and
// relies on set having taken the line breaks out of the values.
class IniText {
public:
    void section(const char* name) { text += std::string("[") + name + "]\r\n"; }
    void key(const std::string& name, const std::string& value) { text += name + "=" + value + "\r\n"; }
    const std::string& bytes() const { return text; }

private:
    std::string text;
};

}  // namespace

void SellerRulesStore::load() {
    const IniSnapshot ini(file);
    unreadableAtLoad = ini.state() == OptionsFileState::Unreadable;
    SellerRules loaded;
    loaded.priceOn = onValue(ini, "PRICE", "on");
    std::int64_t micros = 0;
    if (parseDecimalMicros(ini.read("PRICE", "factor"), micros, false) && priceFactorAccepted(micros)) {
        loaded.priceFactorMicros = micros;
    }
    if (parseDecimalMicros(ini.read("PRICE", "amount"), micros, true) && priceAmountAccepted(micros)) {
        loaded.priceAmountMicros = micros;
    }
    if (const auto rounding = priceRoundingFromText(ini.read("PRICE", "rounding")))
        loaded.priceRounding = *rounding;

    loaded.titleOn = onValue(ini, "TITLE", "on");
    loaded.titlePrefix = ini.read("TITLE", "prefix");
    loaded.titleSuffix = ini.read("TITLE", "suffix");
    const int replacements = countValue(ini, "TITLE", "replacements");
    for (int i = 1; i <= replacements; ++i) {
        const std::string n = std::to_string(i);
        loaded.titleReplacements.push_back({ini.read("TITLE", "from" + n), ini.read("TITLE", "to" + n)});
    }
    const int words = countValue(ini, "TITLE", "deleted");
    for (int i = 1; i <= words; ++i)
        loaded.titleDeletedWords.push_back(ini.read("TITLE", "word" + std::to_string(i)));

    loaded.stockOn = onValue(ini, "STOCK", "on");
    // The decimal parser takes "5.0" as 5, and the remainder test refuses "5.5", since 5,500,000
    // leaves 500,000.
    if (parseDecimalMicros(ini.read("STOCK", "quantity"), micros, false) && micros % kMicro == 0 &&
        micros / kMicro <= kMaxStockQuantity) {
        loaded.stockQuantity = micros / kMicro;
    }

    loaded.skipDuplicates = onValue(ini, "LIST", "skip_duplicates");
    set(std::move(loaded));
}

bool SellerRulesStore::save() const {
    std::string unused;
    // An unreadable file may still hold the seller's rules, while those in memory did not come
    // from it, so it is not overwritten. The state is read again because it can change after load.
    if (unreadableAtLoad || readOptionsFileState(file, unused) == OptionsFileState::Unreadable) return false;
    // Works on one copy, so a set on another thread cannot mix two rule sets in the file.
    const SellerRules r = current();
    // More entries than a load reads back would be lost without a word.
    if (r.titleReplacements.size() > kMaxTitleRuleEntries ||
        r.titleDeletedWords.size() > kMaxTitleRuleEntries) {
        return false;
    }
    const auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
    IniText ini;
    ini.section("PRICE");
    ini.key("on", flag(r.priceOn));
    ini.key("factor", decimalText(r.priceFactorMicros));
    ini.key("amount", decimalText(r.priceAmountMicros));
    ini.key("rounding", priceRoundingText(r.priceRounding));
    ini.section("TITLE");
    ini.key("on", flag(r.titleOn));
    ini.key("prefix", quotedValue(r.titlePrefix));
    ini.key("suffix", quotedValue(r.titleSuffix));
    ini.key("replacements", std::to_string(r.titleReplacements.size()));
    for (std::size_t i = 0; i < r.titleReplacements.size(); ++i) {
        ini.key("from" + std::to_string(i + 1), quotedValue(r.titleReplacements[i].from));
        ini.key("to" + std::to_string(i + 1), quotedValue(r.titleReplacements[i].to));
    }
    ini.key("deleted", std::to_string(r.titleDeletedWords.size()));
    for (std::size_t i = 0; i < r.titleDeletedWords.size(); ++i) {
        ini.key("word" + std::to_string(i + 1), quotedValue(r.titleDeletedWords[i]));
    }
    ini.section("STOCK");
    ini.key("on", flag(r.stockOn));
    ini.key("quantity", std::to_string(r.stockQuantity));
    ini.section("LIST");
    ini.key("skip_duplicates", flag(r.skipDuplicates));

    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    return writeFileWhole(file, ini.bytes());
}

}  // namespace kopirel
