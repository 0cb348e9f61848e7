#include "core/setting_texts.h"

#include <cstdint>
#include <functional>
#include <optional>

#include "text/gbk.h"

namespace kopirel {
namespace {

// The match is exact and case-sensitive: "Yes" or " yes" gives false and leaves `out` alone. The
// comma expression stores the value and then returns true; without it, storing false for "no"
// would be returned as a refusal.
bool readYesNo(std::string_view text, bool& out) {
    if (text == "yes" || text == "true" || text == "1") return out = true, true;
    if (text == "no" || text == "false" || text == "0") return out = false, true;
    return false;
}

// Prints words that readYesNo accepts, so a shown value can be set again.
std::string yesNo(bool on) {
    return on ? "yes" : "no";
}

// The console's name of each choice; the first entry, "none", is what a page without a choice
// shows.
template <typename Policy>
struct PolicyName {
    Policy policy;
    const char* name;
};
constexpr PolicyName<FailPolicy> kFailPolicyNames[] = {{FailPolicy::None, "none"},
                                                       {FailPolicy::Keep, "keep"},
                                                       {FailPolicy::Delete, "delete"},
                                                       {FailPolicy::Retry, "retry"}};
constexpr PolicyName<LinkPolicy> kLinkPolicyNames[] = {{LinkPolicy::None, "none"},
                                                       {LinkPolicy::Leave, "leave"},
                                                       {LinkPolicy::Remove, "remove"},
                                                       {LinkPolicy::Replace, "replace"}};

template <typename Policy, std::size_t N>
bool readPolicy(std::string_view text, const PolicyName<Policy> (&names)[N], Policy& out) {
    // "none" cannot be set.
    for (std::size_t i = 1; i < N; ++i) {
        if (text == names[i].name) return out = names[i].policy, true;
    }
    return false;
}

template <typename Policy, std::size_t N>
std::string policyName(Policy policy, const PolicyName<Policy> (&names)[N]) {
    for (const PolicyName<Policy>& entry : names) {
        if (entry.policy == policy) return entry.name;
    }
    return names[0].name;
}

// A number in millionths that `accepted` lets through; `out` is changed only then.
bool readMicros(std::string_view text, std::int64_t& out, bool allowNegative,
                bool (*accepted)(std::int64_t)) {
    // Parsed into a local, so a number that reads well but is then refused by `accepted` never
    // reaches `out`. The `||` also keeps `accepted` from judging a text that did not parse.
    std::int64_t micros = 0;
    if (!parseDecimalMicros(text, micros, allowNegative) || !accepted(micros)) return false;
    out = micros;
    return true;
}

// One row of the table. `set` returns false for a text it does not take; it works on a copy made
// by setSettingText, so it has nothing to undo.
struct SettingText {
    SettingTextHelp help;
    std::function<bool(SettingTextValues&, std::string_view)> set;
    std::function<std::string(const SettingTextValues&)> get;
};

// A yes/no setting on a bool member of the page or the rules.
template <typename Owner>
SettingText flag(const char* name, bool sellerRule, bool Owner::*member) {
    // The `auto&` return type matters: it hands back the caller's own page or rules, const or not,
    // where a plain `auto` would return a copy and the setter's change would be lost.
    auto owner = [](auto& values) -> auto& {
        if constexpr (std::is_same_v<Owner, SettingsPageValues>) {
            return values.page;
        } else {
            return values.rules;
        }
    };
    // Captured by value because both functions outlive this call inside the static table.
    return {{name, "yes|no", sellerRule},
            [=](SettingTextValues& v, std::string_view text) { return readYesNo(text, owner(v).*member); },
            [=](const SettingTextValues& v) { return yesNo(owner(v).*member); }};
}

const std::vector<SettingText>& table() {
    static const std::vector<SettingText> entries = {
        flag("download-desc-pictures", false, &SettingsPageValues::downloadDescPictures),
        flag("taobao-only", false, &SettingsPageValues::taobaoSpaceOnly),
        {{"fail-policy", "keep|delete|retry", false},
         [](SettingTextValues& v, std::string_view t) {
             return readPolicy(t, kFailPolicyNames, v.page.failPolicy);
         },
         [](const SettingTextValues& v) { return policyName(v.page.failPolicy, kFailPolicyNames); }},
        {{"links", "leave|remove|replace", false},
         [](SettingTextValues& v, std::string_view t) {
             return readPolicy(t, kLinkPolicyNames, v.page.linkPolicy);
         },
         [](const SettingTextValues& v) { return policyName(v.page.linkPolicy, kLinkPolicyNames); }},
        {{"link-replacement", "TEXT", false},
         [](SettingTextValues& v, std::string_view t) { return v.page.linkReplacement = t, true; },
         [](const SettingTextValues& v) { return v.page.linkReplacement; }},
        flag("custom-sale-props", false, &SettingsPageValues::collectCustomSaleProps),
        flag("remove-sale-props", false, &SettingsPageValues::removeSaleProps),
        {{"layout", "4|5", false},
         [](SettingTextValues& v, std::string_view t) {
             if (t != "4" && t != "5") return false;
             v.page.layout = packageLayoutFromIniCode(t);
             return true;
         },
         [](const SettingTextValues& v) { return iniCode(v.page.layout); }},
        {{"upload-app-key", "APPKEY", false},
         [](SettingTextValues& v, std::string_view t) { return v.page.uploadAppKey = trimBlanks(t), true; },
         [](const SettingTextValues& v) { return v.page.uploadAppKey; }},
        {{"approve-status", "instock|onsale", false},
         [](SettingTextValues& v, std::string_view t) {
             // "" is what a settings file without the key reads as; on the console it is not a choice.
             const auto status = t.empty() ? std::nullopt : approveStatusFromIniCode(t);
             if (status) v.page.approveStatus = *status;
             return status.has_value();
         },
         [](const SettingTextValues& v) { return iniCode(v.page.approveStatus); }},
        {{"upload-interface", "schema|item_add", false},
         [](SettingTextValues& v, std::string_view t) {
             const auto choice = t.empty() ? std::nullopt : uploadInterfaceFromIniCode(t);
             if (choice) v.page.uploadInterface = *choice;
             return choice.has_value();
         },
         [](const SettingTextValues& v) { return iniCode(v.page.uploadInterface); }},

        flag("price-rule", true, &SellerRules::priceOn),
        {{"price-factor", "NUMBER", true},
         [](SettingTextValues& v, std::string_view t) {
             return readMicros(t, v.rules.priceFactorMicros, false, priceFactorAccepted);
         },
         [](const SettingTextValues& v) { return decimalText(v.rules.priceFactorMicros); }},
        {{"price-amount", "NUMBER", true},
         [](SettingTextValues& v, std::string_view t) {
             return readMicros(t, v.rules.priceAmountMicros, true, priceAmountAccepted);
         },
         [](const SettingTextValues& v) { return decimalText(v.rules.priceAmountMicros); }},
        {{"price-rounding", "0.01|1|0.9|0.99", true},
         [](SettingTextValues& v, std::string_view t) {
             const auto rounding = priceRoundingFromText(t);
             if (rounding) v.rules.priceRounding = *rounding;
             return rounding.has_value();
         },
         [](const SettingTextValues& v) { return std::string(priceRoundingText(v.rules.priceRounding)); }},
        flag("title-rules", true, &SellerRules::titleOn),
        {{"title-prefix", "TEXT", true},
         [](SettingTextValues& v, std::string_view t) { return v.rules.titlePrefix = t, true; },
         [](const SettingTextValues& v) { return v.rules.titlePrefix; }},
        {{"title-suffix", "TEXT", true},
         [](SettingTextValues& v, std::string_view t) { return v.rules.titleSuffix = t, true; },
         [](const SettingTextValues& v) { return v.rules.titleSuffix; }},
        {{"title-deleted-words", "WORD|WORD...", true},
         [](SettingTextValues& v, std::string_view t) {
             v.rules.titleDeletedWords.clear();
             for (const std::string& word : gbkSplit(t, "|")) {
                 if (!word.empty()) v.rules.titleDeletedWords.push_back(word);
             }
             return true;
         },
         [](const SettingTextValues& v) {
             std::string words;
             for (const std::string& word : v.rules.titleDeletedWords)
                 words += (words.empty() ? "" : "|") + word;
             return words;
         }},
        flag("stock-rule", true, &SellerRules::stockOn),
        {{"stock-quantity", "N", true},
         [](SettingTextValues& v, std::string_view t) {
             std::int64_t micros = 0;
             const auto wholeQuantity = [](std::int64_t m) {
                 return m <= kMaxStockQuantity * 1'000'000 && m % 1'000'000 == 0;
             };
             if (!readMicros(t, micros, false, wholeQuantity)) return false;
             v.rules.stockQuantity = micros / 1'000'000;
             return true;
         },
         [](const SettingTextValues& v) { return std::to_string(v.rules.stockQuantity); }},
        flag("skip-duplicates", true, &SellerRules::skipDuplicates),
    };
    return entries;
}

}  // namespace

// Names must match exactly. "title-rule" is printed by settingTexts but has no row, so it gives
// false here.
bool setSettingText(SettingTextValues& values, std::string_view name, std::string_view value) {
    for (const SettingText& entry : table()) {
        if (name != entry.help.name) continue;
        SettingTextValues changed = values;
        if (!entry.set(changed, value)) return false;
        values = std::move(changed);
        return true;
    }
    return false;
}

std::vector<std::pair<std::string, std::string>> settingTexts(const SettingTextValues& values) {
    std::vector<std::pair<std::string, std::string>> texts;
    for (const SettingText& entry : table()) {
        texts.emplace_back(entry.help.name, entry.get(values));
        // Compared as a string_view because the name is a `const char*`, and == on two of those
        // would compare addresses. A replacement of "A" by nothing comes out as "A=".
        if (std::string_view(entry.help.name) == "title-deleted-words") {
            for (const TitleReplacement& rule : values.rules.titleReplacements) {
                texts.emplace_back("title-rule", rule.from + "=" + rule.to);
            }
        }
    }
    return texts;
}

// The list is copied from the table once, so callers may keep the reference; the names in it are
// string literals.
const std::vector<SettingTextHelp>& settingTextHelp() {
    static const std::vector<SettingTextHelp> help = [] {
        std::vector<SettingTextHelp> lines;
        for (const SettingText& entry : table()) lines.push_back(entry.help);
        return lines;
    }();
    return help;
}

}  // namespace kopirel
