#include "download/item_record.h"

#include <gtest/gtest.h>

#include <string>

#include "item_test_support.h"

namespace kopirel {
namespace {

using test::element;
using test::itemElementsReply;

const std::string kBareFoodSecurity =
    "contact:;design_code:;factory:;factory_site:;food_additive:;mix:;period:;plan_storage:;prd_license_no:;"
    "product_date_end:;product_date_start:;stock_date_end:;stock_date_start:;supplier:;";

class ExtractItemRecord : public test::ItemTest {
protected:
    ItemRecord extract(std::string_view reply, const std::string& itemId = "77") {
        const XmlReader reader = loaded(reply);
        ItemRow row;
        row.title = "list title";
        row.itemId = itemId;
        return extractItemRecord(reader, row, 2, 3, context(9));
    }
};

TEST_F(ExtractItemRecord, fixtureReplyAndItsFourLogLines) {
    const ItemRecord record = extract(test::readTestData("item_get_response.xml"), "612345678901");
    EXPECT_EQ(record.itemId, "612345678901");
    EXPECT_EQ(record.title, "青禾茶社 云南古树普洱茶 357g七子饼 生茶   头春 景谷 收藏级");
    EXPECT_EQ(record.cid, "50013084");
    EXPECT_EQ(record.sellerCids, ",1098765432,1098765433,");
    EXPECT_EQ(record.locationState, "云南");
    EXPECT_EQ(record.locationCity, "普洱");
    EXPECT_EQ(record.price, "168.00");
    EXPECT_EQ(record.num, "1260");
    EXPECT_EQ(record.validThru, "14");
    EXPECT_EQ(record.freightPayer, "1");  // seller, 5.x layout chosen
    EXPECT_EQ(record.emsFee, "25.00");
    EXPECT_EQ(record.uploadStatus, "200");
    EXPECT_EQ(record.hasWarranty, "1");
    EXPECT_EQ(record.outerId, "QH-PE-357");
    EXPECT_EQ(record.props.substr(record.props.size() - 20), ";122216431:20549003;");
    EXPECT_EQ(record.foodSecurity.substr(0, 30), "contact:0879-5123456;design_co");
    // The commas of the storage note became full-width commas.
    EXPECT_NE(record.foodSecurity.find("plan_storage:常温，通风，避光，防潮，无异味处存放;"),
              std::string::npos);
    EXPECT_EQ(
        record.skuProps.rfind("222.00:80:QH-PE-2015-01:1627207:3222345;122216431:20549001;1174.00:107:", 0),
        0u);
    EXPECT_EQ(record.skuProps.substr(record.skuProps.size() - 2), ";;");
    EXPECT_EQ(record.propertyAlias, "1627207:3222345:2015年头春;1627207:3222348:2022年新茶;");
    EXPECT_EQ(record.sellPoint, "“百年古树”·头春手工石磨—买二送一，满299包邮");
    EXPECT_EQ(record.pictureList, "");
    for (const char* leftover : {"&quot;", "&lt;", ",", "https://i"}) {
        SCOPED_TRACE(leftover);
        EXPECT_EQ(record.description.find(leftover), std::string::npos);
        EXPECT_EQ(record.wirelessDescription.find(leftover), std::string::npos);
    }
    EXPECT_EQ(record.description.find("\n"), std::string::npos);
    EXPECT_EQ(record.description.find("_.webp"), std::string::npos);
    EXPECT_NE(record.description.find("src=\"\"http://img.alicdn.com/imgextra/i3/"), std::string::npos);
    EXPECT_NE(record.wirelessDescription.find("<img>http://img.alicdn.com/imgextra/i2/"), std::string::npos);

    EXPECT_EQ(log.text(),
              "T线程：2  开始获取 第：3/9 个宝贝   基本信息！\r\n"
              "T线程：2  获取成功 第：3/9 个宝贝   基本信息！\r\n"
              "T线程：2  开始获取 第：3/9  个宝贝   描述信息！\r\n"
              "T线程：2  成功获取 第：3/9  个宝贝   描述信息！\r\n");
}

TEST_F(ExtractItemRecord, emptyUnparsableErrorAndBareRepliesGiveTheEmptyRecord) {
    struct Case {
        const char* name;
        std::string reply;
        bool errorReply;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"does not parse", "<item_get_response><item><title>x</titel></item></item_get_response>", false},
        {"cut off", "<item_get_response><item><title>A</title", false},
        {"error reply", test::readTestData("error_response.xml"), true},
        {"item without elements", itemElementsReply(""), false},
        {"other root", "<other><item><title>x</title></item></other>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isErrorReply(loaded(c.reply)), c.errorReply);
        const ItemRecord record = extract(c.reply);
        ItemRecord expected;
        expected.itemId = "77";
        expected.foodSecurity = kBareFoodSecurity;
        expected.freightPayer = "0";
        expected.props = ";";
        expected.uploadStatus = "100";
        expected.hasWarranty = "0";
        expected.skuProps = ";";
        expected.propertyAlias = ";";
        EXPECT_EQ(record, expected);
    }
    settings.setRemoveSaleProps(true);
    EXPECT_EQ(extract("").skuProps, "");
}

TEST(ItemTextSteps, title) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Tom &amp; Jerry?", "Tom   Jerry "},
        {"A &amp; B*2", "A   B 2"},
        {"a&amp;amp;b", "a b"},  // "&amp;" first, then the "amp;" left over
        {"it&apos;s", "it's"},
        {"x|y<z>w", "x y z w"},
        {"\"q\",\r\n", "\"q\",\r\n"},  // quotes, commas and line breaks stay in a title
        {"... ...", "... ..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(cleanTitle(c.in), c.out);
    }
}

TEST(ItemTextSteps, codesAndProps) {
    struct Payer {
        const char* in;
        const char* layout4x;
        const char* layout5x;
    };
    const Payer payers[] = {{"seller", "2", "1"},
                            {"buyer", "1", "2"},
                            {"", "0", "0"},
                            {"other", "other", "other"},
                            {"Seller", "Seller", "Seller"}};
    for (const auto& p : payers) {
        SCOPED_TRACE(p.in);
        EXPECT_EQ(freightPayerCode(p.in, true), p.layout4x);
        EXPECT_EQ(freightPayerCode(p.in, false), p.layout5x);
    }
    const std::pair<const char*, const char*> props[] = {
        {"", ";"},       {"1:2", "1:2;"}, {"1:2;", "1:2;;"}, {";", ";"}, {"1:10;2:20", "1:10;2:20;"},
        {";1:2", ";1:2"}};
    for (const auto& [in, out] : props) {
        SCOPED_TRACE(in);
        EXPECT_EQ(propsText(in), out);
    }
    EXPECT_EQ(uploadStatusCode("onsale"), "200");
    EXPECT_EQ(uploadStatusCode(""), "100");
    EXPECT_EQ(uploadStatusCode("sold"), "sold");
}

TEST(ItemTextSteps, descriptionsAndSellPoint) {
    struct Case {
        const char* name;
        const char* in;
        const char* description;
        const char* wireless;
    };
    const Case cases[] = {
        {"comma and line breaks", "a,b\r\nc\nd", "a，bcd", "a，bc\nd"},
        {"quotes", "&quot;x&quot;", "\"\"x\"\"", "\"\"x\"\""},
        {"tags", "&lt;p&gt;", "<p>", "<p>"},
        {"entities", "&amp;nbsp;&amp;ldquo;&amp;rdquo;&amp;hellip;&amp;mdash;", " “”…—", " “”…—"},
        {"description-only entities", "&amp;plusmn;&amp;Phi;&amp;times;&amp;deg;", "±Φ×°",
         "&amp;plusmn;&amp;Phi;&amp;times;&amp;deg;"},
        {"double-escaped dash", "&amp;amp;mdash;", "&amp;amp;mdash;", "—"},
        {"webp suffix", "a.jpg_.webp", "a.jpg", "a.jpg_.webp"},
        {"address without scheme", "src=&quot;//img/a.jpg&quot;", "src=\"\"http://img/a.jpg\"\"",
         "src=\"\"//img/a.jpg\"\""},
        {"wireless picture without scheme", "&lt;img&gt;//i/a.jpg&lt;/img&gt;", "<img>//i/a.jpg</img>",
         "<img>http://i/a.jpg</img>"},
        {"https picture host", "https://img.a/b https://x", "http://img.a/b https://x",
         "http://img.a/b https://x"},
        // The steps rewrite the text in its own buffer: a pattern is still found only where a
        // character starts (here "_" is the second byte of a GBK character), also after an earlier
        // step has moved the bytes, and matches side by side all go.
        {"pattern inside a character", "&quot;\x81_.webp_.webp", "\"\"\x81_.webp", "\"\"\x81_.webp_.webp"},
        {"matches side by side", "&lt;&lt;&lt;,,&gt;", "<<<，，>", "<<<，，>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cleanDescription(c.in), c.description);
        EXPECT_EQ(cleanWirelessDescription(c.in), c.wireless);
    }
    EXPECT_EQ(cleanSellPoint("a,b&amp;lt;c&amp;gt;&amp;middot;&quot;"), "a,b<c>·&quot;");
}

TEST_F(ExtractItemRecord, layoutAndWarrantyAreReadForEachItem) {
    const std::string reply = itemElementsReply(element("title", "t") + element("freight_payer", "seller") +
                                                element("has_warranty", "True"));
    settings.setLayout4xChosen(true);
    EXPECT_EQ(extract(reply).freightPayer, "2");
    settings.setLayout4xChosen(false);
    EXPECT_EQ(extract(reply).freightPayer, "1");
    EXPECT_EQ(extract(reply).hasWarranty, "0");
}

std::string sku(const char* price, const char* quantity, const char* outerId, const char* properties,
                const char* names) {
    return "<sku>" + element("outer_id", outerId) + element("price", price) +
           element("properties", properties) + element("properties_name", names) +
           element("quantity", quantity) + "</sku>";
}

TEST_F(ExtractItemRecord, skuTextsAndCustomAliases) {
    const std::string threeSkus =
        itemElementsReply(element("title", "t") + element("property_alias", "1:10:白") + "<skus>" +
                          sku("1.50", "3", "A1", "1:10;2:20", "1:10:颜色分类:白色;2:20:尺码:S") +
                          sku(" 2.00", "0", "", "1:11", "1:11:颜色分类:黑色") +
                          sku("3", "7", "C3", "1:12", "1:12:颜色分类:红　") + "</skus>");
    struct Case {
        const char* name;
        std::string reply;
        bool removeSaleProps;
        bool collectCustom;
        const char* skuProps;
        const char* skuPropertyNames;
        const char* propertyAlias;
    };
    const Case cases[] = {
        {"three SKUs in document order", threeSkus, false, false,
         "1.50:3:A1:1:10;2:20;2.00:0::1:11;3:7:C3:1:12;;",
         "1:10:颜色分类:白色;2:20:尺码:S;1:11:颜色分类:黑色;1:12:颜色分类:红　;", "1:10:白;"},
        {"remove sale properties", threeSkus, true, false, "",
         "1:10:颜色分类:白色;2:20:尺码:S;1:11:颜色分类:黑色;1:12:颜色分类:红　;", "1:10:白;"},
        {"custom aliases, last piece first", threeSkus, true, true, "",
         "1:10:颜色分类:白色;2:20:尺码:S;1:11:颜色分类:黑色;1:12:颜色分类:红　;",
         "1:10:白;1:12:红　;1:11:黑色;2:20:S;1:10:白色;"},
        {"no SKUs", itemElementsReply(element("title", "t")), false, true, ";", "", ";"},
        {"a SKU without texts", itemElementsReply("<skus><sku><price> </price></sku></skus>"), false, false,
         ":::;;", ";", ";"},
        {"leading ASCII and full-width spaces are trimmed",
         itemElementsReply(
             "<skus><sku><price>　 9</price><properties_name> 1:2:a:b</properties_name></sku></skus>"),
         false, true, "9:::;;", "1:2:a:b;", ";1:2:b;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.setRemoveSaleProps(c.removeSaleProps);
        settings.setCollectCustomSaleProps(c.collectCustom);
        const ItemRecord record = extract(c.reply);
        EXPECT_EQ(record.skuProps, c.skuProps);
        EXPECT_EQ(record.skuPropertyNames, c.skuPropertyNames);
        EXPECT_EQ(record.propertyAlias, c.propertyAlias);
    }
}

TEST(ItemTextSteps, customAliasPieces) {
    struct Case {
        const char* names;
        const char* list;
    };
    const Case cases[] = {
        {"1:10:颜色分类:白色;2:20:尺码:S;", "2:20:S;1:10:白色;"},
        {"1:10:a:b;1:10:a:b;", "1:10:b;1:10:b;"},  // duplicates stay
        {"1:10:a:b;;", ";1:10:b;"},                // an empty stretch between two ";" is a piece
        {"nocolon;", "nocolon;"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names);
        EXPECT_EQ(customPropertyAlias("A", c.names), std::string("A;") + c.list);
    }
    // The value part keeps at most 100 bytes, never half a character.
    std::string value;
    for (int i = 0; i < 60; ++i) value += "\xB0\xA1";  // 120 bytes
    const std::string list = customPropertyAlias("", "1:2:n:" + value + ";").substr(1);
    EXPECT_EQ(list, "1:2:" + value.substr(0, 98) + ";");
}

}  // namespace
}  // namespace kopirel

namespace kopirel {
namespace {

class SellerRulesInExtraction : public ExtractItemRecord {
protected:
    static std::string reply(const std::string& title, const std::string& price, const std::string& skus) {
        return itemElementsReply(element("title", title) + element("price", price) + element("num", "5") +
                                 "<skus>" + skus + "</skus>");
    }
    SellerRules pricedAndStocked() {
        SellerRules rules;
        rules.priceOn = true;
        rules.priceFactorMicros = 1'500'000;
        rules.priceRounding = PriceRounding::End9;
        rules.stockOn = true;
        rules.stockQuantity = 20;
        return rules;
    }
};

TEST_F(SellerRulesInExtraction, everySkuPriceAndQuantityOfTheSkuField) {
    const std::string threeSkus = sku("10.00", "3", "A:1", "1:10;2:20", "1:10:色:白;2:20:码:S") +
                                  sku("8", "0", "", "1:11", "1:11:色:黑") +
                                  sku("6.60", "7", "C3", "1:12", "1:12:色:红");
    struct Case {
        const char* name;
        std::string skus;
        const char* price;
        const char* num;
        const char* skuProps;
    };
    const Case cases[] = {
        {"three SKUs, properties with their own ':' and ';' untouched", threeSkus, "15.9", "20",
         "15.9:20:A:1:1:10;2:20;12.9:20::1:11;9.9:20:C3:1:12;;"},
        {"no SKUs", "", "15.9", "20", ";"},
        {"a SKU price that is no number keeps every price of the item",
         sku("面议", "1", "", "1:1", "") + sku("2", "1", "", "1:2", ""), "10", "20",
         "面议:20::1:1;2:20::1:2;;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.sellerRules().set(pricedAndStocked());
        const ItemRecord record = extract(reply("t", "10", c.skus));
        EXPECT_EQ(record.price, c.price);
        EXPECT_EQ(record.num, c.num);
        EXPECT_EQ(record.skuProps, c.skuProps);
    }
    EXPECT_TRUE(gbkContains(
        log.text(),
        "线程：2  第：3/9 个宝贝 价格“面议”不是有效数字或改价后不大于0，本宝贝的价格全部保持原价！"));
}

// The price rule changes all of an item's prices or none, with one log line naming the price that
// stopped it: an amount that takes one SKU under zero, or a result above the marketplace's
// highest price, leaves the item and every SKU as they were.
TEST_F(SellerRulesInExtraction, anItemsPricesChangeTogetherOrNotAtAll) {
    const std::string skus = sku("3", "1", "", "1:1", "") + sku("30", "1", "", "1:2", "");
    struct Case {
        const char* name;
        const char* factor;
        const char* amount;
        const char* price;
        const char* skuProps;
        const char* logTail;  // nullptr: no line
    };
    const Case cases[] = {
        {"every price ruled", "1", "-2", "18.00", "1.00:20::1:1;28.00:20::1:2;;", nullptr},
        {"one SKU under zero", "1", "-5", "20", "3:20::1:1;30:20::1:2;;",
         "价格“3”不是有效数字或改价后不大于0，本宝贝的价格全部保持原价！"},
        {"a result above the highest price", "1000", "99999990", "20", "3:20::1:1;30:20::1:2;;",
         "价格“20”改价后超过平台最高价100000000元，本宝贝的价格全部保持原价！"},
        {"the highest price itself is accepted", "1", "99999970", "99999990.00",
         "99999973.00:20::1:1;100000000.00:20::1:2;;", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SellerRules rules = pricedAndStocked();
        rules.priceRounding = PriceRounding::Cent;
        ASSERT_TRUE(parseDecimalMicros(c.factor, rules.priceFactorMicros, false));
        ASSERT_TRUE(parseDecimalMicros(c.amount, rules.priceAmountMicros, true));
        settings.sellerRules().set(rules);
        const std::string logBefore = log.text();
        const ItemRecord record = extract(reply("t", "20", skus));
        EXPECT_EQ(record.price, c.price);
        EXPECT_EQ(record.skuProps, c.skuProps);
        const std::string added = log.text().substr(logBefore.size());
        if (c.logTail) {
            EXPECT_TRUE(gbkContains(added, c.logTail)) << gbkToUtf8(added);
            EXPECT_EQ(gbkFind(added, "保持原价", gbkFind(added, "保持原价") + 1), kNotFound)
                << "one line only";
        } else {
            EXPECT_FALSE(gbkContains(added, "保持原价"));
        }
    }
}

TEST_F(SellerRulesInExtraction, allRulesOffChangeNothingAndAFailedReplyIsLeftAlone) {
    const std::string fixture = test::readTestData("item_get_response.xml");
    const ItemRecord before = extract(fixture);

    // Every rule filled in but switched off.
    SellerRules off = pricedAndStocked();
    off.priceOn = off.stockOn = false;
    off.titleReplacements = {{"a", "b"}};
    off.titlePrefix = "前缀";
    settings.sellerRules().set(off);
    EXPECT_EQ(extract(fixture), before);

    SellerRules on = off;
    on.priceOn = on.stockOn = on.titleOn = true;
    settings.sellerRules().set(on);
    const ItemRecord ruled = extract(fixture);
    EXPECT_NE(ruled.price, before.price);
    EXPECT_EQ(ruled.title, ruledTitle(before.title, on));

    const std::string logBefore = log.text();
    const ItemRecord failed = extract(itemElementsReply(element("price", "x")));
    EXPECT_EQ(failed.title, "");
    EXPECT_EQ(failed.price, "x");
    EXPECT_FALSE(gbkContains(log.text().substr(logBefore.size()), "保持原价"));
}

}  // namespace
}  // namespace kopirel
