#pragma once
// The settings of the configuration page and the seller's rules as NAME=VALUE texts, in one table:
// the console's `settings --set` reads them, shows them and lists them in its help. Values are GBK
// texts (the console converts at its edge).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/seller_rules.h"
#include "core/settings_values.h"

namespace kopirel {

struct SettingTextValues {
    SettingsPageValues page;
    SellerRules rules;
};

// Sets NAME to VALUE; false for an unknown name or a value the setting does not take (nothing
// changes then).
bool setSettingText(SettingTextValues& values, std::string_view name, std::string_view value);

// Every NAME=VALUE pair in the table's order; the title replacements come as one
// "title-rule" pair each (FROM=TO), after "title-deleted-words".
std::vector<std::pair<std::string, std::string>> settingTexts(const SettingTextValues& values);

// The help lines: "NAME=VALUES" for every setting, in the table's order, the page's settings first.
struct SettingTextHelp {
    const char* name;
    const char* values;
    bool sellerRule;
};
const std::vector<SettingTextHelp>& settingTextHelp();

}  // namespace kopirel
