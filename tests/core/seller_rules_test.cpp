/*
 * Checks the seller's rules for price, title and stock, from single values up to the rules file.
 * The price and title tests build a SellerRules in memory and compare what ruledPrice and
 * ruledTitle return. The store tests go through Settings: set replaces the rules in memory,
 * saveSettings writes them, and a second Settings on the same path reads them back. The last test
 * swaps rules while other threads read them, since current() must hand out one complete set.
 */
#include "core/seller_rules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "core/program_home.h"
#include "core/setting_texts.h"
#include "core/settings.h"
#include "core/testing/recording_display.h"
#include "core/testing/recording_platform.h"
#include "text/gbk.h"
#include "text/native_path.h"

namespace kopirel {
namespace {

// The factor is parsed without a sign and the amount with one, so an amount can lower a price. A
// text that does not parse is reported by EXPECT and the function goes on, because ASSERT cannot
// be used in a function that returns a value.
SellerRules priceRules(const char* factor, const char* amount, PriceRounding rounding) {
    SellerRules rules;
    rules.priceOn = true;
    EXPECT_TRUE(parseDecimalMicros(factor, rules.priceFactorMicros, false)) << factor;
    EXPECT_TRUE(parseDecimalMicros(amount, rules.priceAmountMicros, true)) << amount;
    rules.priceRounding = rounding;
    return rules;
}

TEST(SellerRulesPrice, roundingEdges) {
    using R = PriceRounding;
    struct Case {
        const char* price;
        const char* factor;
        const char* amount;
        R rounding;
        std::optional<std::string> expected;  // nullopt: left as it is
    };
    // The result is price x factor + amount, then rounded: 9.90 x 1.2 - 0.5 = 11.38. End9 and
    // End99 round to the cent first and then go up to the next price with that ending, so 19.91
    // becomes 20.9 while 19.90 stays. nullopt covers texts that are not a plain price, results of
    // zero or below, and results above 100000000. "-1" is refused although -1 + 5 would be
    // positive.
    const Case cases[] = {
        {"19.99", "1", "0", R::Cent, "19.99"},
        {"20", "1", "0", R::Cent, "20.00"},
        {"10.005", "1", "0", R::Cent, "10.01"},  // an exact half rounds up (a double would not)
        {"10.004999", "1", "0", R::Cent, "10.00"},
        {"19.99", "1.1", "0", R::Cent, "21.99"},  // 21.989
        {"1.15", "3", "0", R::Cent, "3.45"},
        {"9.90", "1.2", "-0.5", R::Cent, "11.38"},
        {" 9.90 ", "1", "0", R::Cent, "9.90"},
        {"20.5", "1", "0", R::Whole, "21"},
        {"20.49", "1", "0", R::Whole, "20"},
        {"0.4", "1", "0", R::Whole, std::nullopt},  // rounds to 0
        {"20.00", "1", "0", R::End9, "20.9"},
        {"19.90", "1", "0", R::End9, "19.9"},
        {"19.91", "1", "0", R::End9, "20.9"},
        {"19.899", "1", "0", R::End9, "19.9"},  // 0.01 first: 19.90
        {"0.05", "1", "0", R::End9, "0.9"},
        {"20.00", "1", "0", R::End99, "20.99"},
        {"19.99", "1", "0", R::End99, "19.99"},
        {"19.995", "1", "0", R::End99, "20.99"},  // 0.01 first: 20.00
        {"10", "1", "-5", R::Cent, "5.00"},
        {"5", "1", "-5", R::Cent, std::nullopt},  // 0 is no price
        {"3", "1", "-5", R::End9, std::nullopt},
        {"0.004", "1", "0", R::Cent, std::nullopt},
        {"12", "0", "0", R::Cent, std::nullopt},
        {"999999999999.99", "1000", "0", R::Cent, std::nullopt},  // above the highest price
        {"100000000", "1", "0", R::Cent, "100000000.00"},         // the highest price itself
        {"100000000", "1", "0", R::End9, std::nullopt},           // its ending goes above it
        {"abc", "1", "0", R::Cent, std::nullopt},
        {"", "1", "0", R::Cent, std::nullopt},
        {"1,000", "1", "0", R::Cent, std::nullopt},
        {"-1", "1", "5", R::Cent, std::nullopt},
        {"9.9元", "1", "0", R::Cent, std::nullopt},
        {"1.2345678", "1", "0", R::Cent, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.price) + " x " + c.factor + " + " + c.amount + " / " +
                     priceRoundingText(c.rounding));
        EXPECT_EQ(ruledPrice(c.price, priceRules(c.factor, c.amount, c.rounding)), c.expected);
    }
}

TEST(SellerRulesPrice, decimalTextsReadAndWrite) {
    struct Case {
        const char* text;
        bool allowNegative;
        std::optional<std::int64_t> micros;
        const char* written;  // decimalText of micros
    };
    // Micros are millionths, so 1.2 is 1,200,000 and 0.000001 is the smallest step; seven decimals
    // are refused, not rounded. Writing gives one standard form: ".5" comes back as "0.5" and "5."
    // as "5". Signs need care: "+1" is refused, and "-3" passes only when negatives are allowed.
    const Case cases[] = {
        {"1.2", false, 1'200'000, "1.2"},
        {".5", false, 500'000, "0.5"},
        {"5.", false, 5'000'000, "5"},
        {"-3", true, -3'000'000, "-3"},
        {"0.000001", false, 1, "0.000001"},
        {"-3", false, std::nullopt, ""},
        {"1.2345678", false, std::nullopt, ""},
        {"", false, std::nullopt, ""},
        {".", false, std::nullopt, ""},
        {"1e3", false, std::nullopt, ""},
        {"1234567890123", false, std::nullopt, ""},
        {"+1", false, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::int64_t micros = 0;
        EXPECT_EQ(parseDecimalMicros(c.text, micros, c.allowNegative), c.micros.has_value());
        // The number is compared only for texts that were accepted.
        if (c.micros) {
            EXPECT_EQ(micros, *c.micros);
            EXPECT_EQ(decimalText(micros), c.written);
        }
    }
}

// The console sets the rules' numbers through the same bounds as the window and the rules file.
TEST(SellerRulesPrice, settingTextsKeepTheNumbersWithinTheirBounds) {
    struct Case {
        const char* name;
        const char* value;
        bool accepted;
    };
    // The bounds themselves are accepted: 1000 passes as a factor and one millionth more does not.
    // The amount has the same limit on both sides of zero, and the quantity must be a whole
    // number.
    const Case cases[] = {
        {"price-amount", "100000000", true},     {"price-amount", "-100000000", true},
        {"price-amount", "100000000.01", false}, {"price-amount", "-100000001", false},
        {"price-factor", "1000", true},          {"price-factor", "1000.000001", false},
        {"stock-quantity", "999999999", true},   {"stock-quantity", "1.5", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        SettingTextValues values;
        // A refused value must leave the rules as they were, so they are compared with this copy.
        const SettingTextValues before = values;
        EXPECT_EQ(setSettingText(values, c.name, c.value), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(values.rules, before.rules);
        }
    }
}

TEST(SellerRulesTitle, stepsInOrderAndTheCutOnACharacterBoundary) {
    const std::string thirty(30, 'x');
    // Limits are counted in bytes, and the cases rely on a Chinese character in these literals
    // taking two: 30 of them make exactly 60.
    std::string chinese30;
    for (int i = 0; i < 30; ++i) chinese30 += "中";
    struct Case {
        const char* name;
        std::string title;
        std::vector<TitleReplacement> replacements;
        std::vector<std::string> deleted;
        std::string prefix, suffix;
        std::string expected;
    };
    // The order is replacements, deleted words, prefix and suffix, marks to blanks, then the cut
    // at 60 bytes. "耐克同款 外套" first becomes "耐克耐克 外套", and deleting "耐克" leaves " 外套". If nothing
    // but blanks is left, the full-width one included, the title from before the rules is kept.
    // The prefix "A" makes 61 bytes; cutting at 60 would split the last character, so 59 bytes
    // remain.
    const Case cases[] = {
        {"no rules", "春季 新款 外套", {}, {}, "", "", "春季 新款 外套"},
        {"replacements in order, each on the result before",
         "A1",
         {{"A", "B"}, {"B", "C"}},
         {},
         "",
         "",
         "C1"},
        {"an empty to deletes", "正品牌子外套", {{"牌子", ""}}, {}, "", "", "正品外套"},
        {"deleted words after the table", "耐克同款 外套", {{"同款", "耐克"}}, {"耐克"}, "", "", " 外套"},
        {"prefix and suffix", "外套", {}, {}, "包邮 ", " 新", "包邮 外套 新"},
        {"a replacement that creates the marks gets blanks", "x a y", {{"a", "|*|"}}, {}, "", "", "x     y"},
        {"a replacement that removes the blanks", "A B C", {{" ", ""}}, {}, "", "", "ABC"},
        {"a prefix with a mark", "t", {}, {}, "<新>", "", " 新 t"},
        {"commas and quotes stay for the package to quote", "a", {{"a", "\"b,c\""}}, {}, "", "", "\"b,c\""},
        {"deleting everything keeps the cleaned title", "牌子", {}, {"牌子"}, "", "", "牌子"},
        {"blanks only keep the cleaned title", "ab", {{"a", " "}, {"b", "　"}}, {}, "", "", "ab"},
        {"30 Chinese characters are exactly the limit", chinese30, {}, {}, "", "", chinese30},
        {"a one-byte prefix pushes the last character out",
         chinese30,
         {},
         {},
         "A",
         "",
         "A" + chinese30.substr(0, 58)},
        {"59 bytes and a two-byte character stop at 59",
         thirty + thirty.substr(1) + "中",
         {},
         {},
         "",
         "",
         thirty + thirty.substr(1)},
        {"60 one-byte characters and more stop at 60",
         thirty + thirty + "yz",
         {},
         {},
         "",
         "",
         thirty + thirty},
        {"a suffix beyond the limit is cut",
         chinese30.substr(0, 58),
         {},
         {},
         "",
         "新款",
         chinese30.substr(0, 58) + "新"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SellerRules rules;
        rules.titleOn = true;
        rules.titleReplacements = c.replacements;
        rules.titleDeletedWords = c.deleted;
        rules.titlePrefix = c.prefix;
        rules.titleSuffix = c.suffix;
        const std::string ruled = ruledTitle(c.title, rules);
        EXPECT_EQ(ruled, c.expected);
        // size() counts bytes, the unit of the limit, not characters.
        EXPECT_LE(ruled.size(), kTitleLimitBytes);
    }
}

// Rules that grow the title at every step ("K=KK" forty times is 2^40 bytes) stop growing it at
// kTitleWorkLimitBytes and say so; what is kept is the start of the unbounded result, so the title
// cut to 60 bytes is the same as without the bound wherever that could be computed.
TEST(SellerRulesTitle, growingRulesStopAtTheWorkLimit) {
    // Each copy of the rule works on the result of the one before, so n copies double the text n
    // times: twelve turn "K" into 4096 bytes.
    const auto repeated = [](const char* from, const char* to, int times) {
        return std::vector<TitleReplacement>(static_cast<std::size_t>(times), TitleReplacement{from, to});
    };
    // The reference result: the same replacements with no limit on the work, cut at the end to
    // whole characters within 60 bytes. Use it for modest growth only; the case with thirteen
    // doublings builds 16385 bytes, forty would need 2^40.
    const auto unbounded = [](std::string title, const std::vector<TitleReplacement>& rules) {
        for (const auto& r : rules) title = replaceAll(title, r.from, r.to);
        return std::string(gbkPrefix(title, kTitleLimitBytes));
    };
    std::string chinese30;
    for (int i = 0; i < 30; ++i) chinese30 += "新";
    struct Case {
        const char* name;
        std::string title;
        std::vector<TitleReplacement> replacements;
        std::string expected;
        bool bounded;
    };
    // Twelve doublings give 4096 bytes and are not bounded, while a title of 5000 bytes is, so the
    // work limit lies between them. In the shrinking case "ab" grows to 5001 bytes and is cut,
    // then "bb" to "c" halves it; more than 59 "c" are left, so the final title is the same as
    // without the bound.
    const Case cases[] = {
        {"forty doublings", "K", repeated("K", "KK", 40), std::string(60, 'K'), true},
        {"twenty-three doublings of a Chinese character", "新", repeated("新", "新新", 23), chinese30, true},
        {"twelve doublings stay under the limit", "K", repeated("K", "KK", 12), std::string(60, 'K'), false},
        {"a cut inside a two-byte character keeps whole characters", "a新", repeated("新", "新新", 13),
         unbounded("a新", repeated("新", "新新", 13)), true},
        {"a rule that shrinks the grown title again",
         "ab",
         {{"b", std::string(5000, 'b')}, {"bb", "c"}},
         "a" + std::string(59, 'c'),
         true},
        {"a reply title beyond the limit", std::string(5000, 'x'), {}, std::string(60, 'x'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SellerRules rules;
        rules.titleOn = true;
        rules.titleReplacements = c.replacements;
        bool bounded = false;
        // The third argument reports whether the work limit was hit. The flag is declared inside
        // the loop, so no case sees the answer of another.
        EXPECT_EQ(ruledTitle(c.title, rules, bounded), c.expected);
        EXPECT_EQ(bounded, c.bounded);
    }
}

// Gives each store test its own program home. Member order matters: settings takes its path from
// platform, so platform has to be constructed first.
class SellerRulesStoreTest : public ::testing::Test {
protected:
    std::filesystem::path rulesFile() const { return optionsFolder(platform.programHome()) / "rules.ini"; }

    RecordingPlatform platform;
    RecordingDisplay display;
    Settings settings{settingsFilePath(platform.programHome())};
};

// Switches on every rule with texts that a file of key=value lines could easily spoil: blanks at
// either end, a replacement of two blanks, quotes, "=" and ";". The factor stands for 1.25 and the
// amount for -3.50.
SellerRules everyRuleSet() {
    SellerRules r;
    r.priceOn = true;
    r.priceFactorMicros = 1'250'000;
    r.priceAmountMicros = -3'500'000;
    r.priceRounding = PriceRounding::End99;
    r.titleOn = true;
    r.titleReplacements = {{" 旧 ", "  "}, {"\"引号\"", ""}, {"a=b", "c;d"}};
    r.titleDeletedWords = {"品牌", " x "};
    r.titlePrefix = "包邮 ";
    r.titleSuffix = " 新";
    r.stockOn = true;
    r.stockQuantity = 77;
    r.skipDuplicates = true;
    return r;
}

TEST_F(SellerRulesStoreTest, everyRuleIsOffWithoutAFileAndSurvivesASaveAndLoad) {
    loadSettings(settings);
    // With no rules file, loading gives the same rules as a default SellerRules.
    EXPECT_EQ(settings.sellerRules().current(), SellerRules());

    settings.sellerRules().set(everyRuleSet());
    ASSERT_TRUE(saveSettings(settings, display));
    EXPECT_EQ(settings.sellerRules().path(), rulesFile());

    // A fresh object on the same path can know the rules only from disk, so the comparison covers
    // both writing and reading.
    Settings again{settingsFilePath(platform.programHome())};
    loadSettings(again);
    EXPECT_EQ(again.sellerRules().current(), everyRuleSet());

    // A shorter table leaves no entry of the longer one behind.
    SellerRules fewer = everyRuleSet();
    // Three replacements shrink to one. again still holds the longer table when it loads, so
    // neither the file nor the object may keep entries two and three.
    fewer.titleReplacements.resize(1);
    settings.sellerRules().set(fewer);
    ASSERT_TRUE(saveSettings(settings, display));
    again.sellerRules().load();
    EXPECT_EQ(again.sellerRules().current(), fewer);
}

TEST_F(SellerRulesStoreTest, unreadableValuesKeepTheirDefaultsAndLineBreaksBecomeBlanks) {
    // Every section mixes in values that cannot be used, such as on=yes, a comma in an amount, a
    // negative count or a fraction as quantity. They fall back to their defaults one by one; the
    // good values beside them still load.
    platform.writeOptionsFile("rules.ini",
                              "[PRICE]\r\non=yes\r\nfactor=abc\r\namount=1,5\r\nrounding=0.5\r\n"
                              "[TITLE]\r\non=1\r\nreplacements=-4\r\ndeleted=x\r\n"
                              "[STOCK]\r\non=1\r\nquantity=2.5\r\n[LIST]\r\nskip_duplicates=1\r\n");
    settings.sellerRules().load();
    SellerRules expected;
    expected.titleOn = true;
    expected.stockOn = true;
    expected.skipDuplicates = true;
    EXPECT_EQ(settings.sellerRules().current(), expected);

    SellerRules multiLine;
    // set() itself replaces line breaks, before any save, because a value has one line in the
    // file. CR and LF each become a blank, so "a\r\nb" turns into "a" and "b" with two blanks
    // between.
    multiLine.titlePrefix = "a\r\nb";
    multiLine.titleReplacements = {{"x\ny", "z"}};
    settings.sellerRules().set(multiLine);
    EXPECT_EQ(settings.sellerRules().current().titlePrefix, "a  b");
    EXPECT_EQ(settings.sellerRules().current().titleReplacements.front().from, "x y");
}

TEST_F(SellerRulesStoreTest, aRulesFileThatCannotBeWrittenFailsTheSave) {
    // A folder where the file should be cannot be read either: the save stops before it writes
    // anything and names the file.
    std::filesystem::create_directories(rulesFile());
    settings.setFailPolicy(FailPolicy::Retry);
    settings.setDescLinkPolicy(LinkPolicy::Remove);
    EXPECT_FALSE(saveSettings(settings, display));
    // Asserted, not just expected, because back() on an empty list is undefined.
    ASSERT_FALSE(display.messages().empty());
    EXPECT_TRUE(display.messages().back().text.starts_with("以下配置文件无法读取"));
    EXPECT_TRUE(gbkContains(display.messages().back().text, gbkPathText(rulesFile())));
    // The settings file would have been writable, so its absence shows that a problem with the
    // rules stops the whole save, not just its own part.
    EXPECT_FALSE(std::filesystem::exists(settingsFilePath(platform.programHome())));
}

// The rules file keeps at most kMaxTitleRuleEntries replacements and deleted words: more are
// refused with a message rather than saved and silently dropped at the next load.
TEST_F(SellerRulesStoreTest, moreTitleRulesThanTheFileKeepsAreRefused) {
    settings.setFailPolicy(FailPolicy::Retry);
    settings.setDescLinkPolicy(LinkPolicy::Remove);
    // The order of the rounds matters: the first saves a full table, the second is refused.
    // Loading afterwards must then find the table of the first round, which shows that the refused
    // save left the file untouched.
    for (const std::size_t count : {kMaxTitleRuleEntries, kMaxTitleRuleEntries + 1}) {
        SCOPED_TRACE(count);
        SellerRules rules;
        for (std::size_t i = 0; i < count; ++i)
            rules.titleReplacements.push_back({"f" + std::to_string(i), "t"});
        // set() accepts the oversized table; it is the save that refuses it.
        settings.sellerRules().set(rules);
        const bool saved = saveSettings(settings, display);
        EXPECT_EQ(saved, count <= kMaxTitleRuleEntries);
        Settings again{settingsFilePath(platform.programHome())};
        again.sellerRules().load();
        EXPECT_EQ(again.sellerRules().current().titleReplacements.size(), kMaxTitleRuleEntries);
        if (!saved) {
            EXPECT_TRUE(gbkContains(display.messages().back().text, "最多1000条"));
        }
    }
}

// a and b differ in many fields, so a set put together from both would equal neither and be
// counted as torn.
TEST_F(SellerRulesStoreTest, readersOnOtherThreadsSeeTheOldOrTheNewRulesWhole) {
    const SellerRules a = everyRuleSet();
    SellerRules b;
    b.titleReplacements = {{"x", "y"}};
    // Has to come before the readers start: until then the rules are the defaults, which equal
    // neither a nor b and would count as torn.
    settings.sellerRules().set(a);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                // One snapshot serves both comparisons. Calling current() for each could fall on
                // either side of a set and report a tear that never happened.
                const SellerRules seen = settings.sellerRules().current();
                if (!(seen == a) && !(seen == b)) ++torn;
            }
        });
    }
    // Even steps set b and odd steps a, so every call after the start changes the rules.
    for (int i = 0; i < 2000; ++i) settings.sellerRules().set(i % 2 ? a : b);
    // The readers loop until they see this, so it must come before the joins.
    stop = true;
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace kopirel
