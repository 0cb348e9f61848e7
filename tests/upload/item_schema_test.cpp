#include "upload/item_schema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "schema_test_support.h"
#include "text/gbk.h"
#include "upload/schema_check.h"

// Fixtures are UTF-8 documents (u8 literals stay UTF-8 under the engine's GBK literals); the
// expected seller texts are plain literals, hence GBK like the module's messages.

namespace kopirel {
namespace {

using test::parse;
using test::utf8;
using test::valueTexts;

std::vector<std::string> messages(const std::vector<SchemaViolation>& violations) {
    std::vector<std::string> out;
    for (const auto& v : violations) out.push_back(v.message);
    return out;
}

// A category's rule document with one field of every type, defaults in every form, a
// conditional rule and a business rule.
constexpr std::u8string_view kRuleDocument =
    u8R"(<?xml version="1.0" encoding="utf-8"?>
<itemRule>
  <field id="title" name="宝贝标题" type="input">
    <rules>
      <rule name="requiredRule" value="true"/>
      <rule name="maxLengthRule" value="60" exProperty="include" unit="byte"/>
      <rule name="tipRule" value="标题自检：&lt;a href='//ss.taobao.com'&gt;商品合规工具&lt;/a&gt;"/>
    </rules>
  </field>
  <field id="item_status" name="商品状态" type="singleCheck">
    <rules><rule name="requiredRule" value="true"/></rules>
    <options>
      <option displayName="出售中" value="0"/>
      <option displayName="定时上架" value="1"/>
      <option displayName="仓库中" value="2"/>
    </options>
    <default-value>0</default-value>
  </field>
  <field id="start_time" name="开始时间" type="input">
    <rules>
      <rule name="valueTypeRule" value="time"/>
      <rule name="disableRule" value="true">
        <depend-group operator="and">
          <depend-express fieldId="item_status" value="1" symbol="!="/>
        </depend-group>
      </rule>
    </rules>
  </field>
  <field id="delivery_way" name="提取方式" type="multiCheck">
    <options>
      <option displayName="邮寄" value="2"/>
      <option displayName="自提" value="1"/>
    </options>
    <default-values><default-value>2</default-value></default-values>
  </field>
  <field id="sell_words" name="卖点" type="multiInput">
    <rules><rule name="maxInputNumRule" value="3"/></rules>
  </field>
  <field id="location" name="所在地" type="complex">
    <rules><rule name="requiredRule" value="true"/></rules>
    <fields>
      <field id="prov" name="省份" type="input"><rules><rule name="requiredRule" value="true"/></rules></field>
      <field id="city" name="城市" type="input"><rules><rule name="requiredRule" value="true"/></rules></field>
    </fields>
  </field>
  <field id="sku" name="SKU" type="multiComplex">
    <rules>
      <rule name="775943417_1" value="SKU与类目销售属性必须匹配"/>
    </rules>
    <fields>
      <field id="sku_price" name="价格" type="input">
        <rules>
          <rule name="requiredRule" value="true"/>
          <rule name="valueTypeRule" value="decimal"/>
          <rule name="minValueRule" value="0.00" exProperty="not include"/>
        </rules>
      </field>
      <field id="sku_quantity" name="数量" type="input">
        <rules><rule name="valueTypeRule" value="integer"/></rules>
        <default-value>0</default-value>
      </field>
    </fields>
    <default-values>
      <default-complex-values>
        <field id="sku_price" type="input"><value>1.00</value></field>
      </default-complex-values>
    </default-values>
  </field>
  <field id="freight" name="运费" type="complex">
    <fields><field id="post_fee" name="平邮" type="input"/></fields>
    <default-complex-values><field id="post_fee" type="input"><value>5</value></field></default-complex-values>
  </field>
  <field id="notice" name="说明" type="label">
    <label-group name="g"><label name="n" value="v" desc="请阅读"/></label-group>
  </field>
</itemRule>)";

TEST(ItemSchemaRead, readsFieldsOfEveryTypeWithOptionsSubFieldsAndDefaults) {
    const SchemaDocument doc = parse(kRuleDocument);
    EXPECT_EQ(doc.rootName, "itemRule");
    ASSERT_EQ(doc.fields.size(), 9u);

    const SchemaField& title = *doc.find("title");
    EXPECT_EQ(title.name, utf8(u8"宝贝标题"));
    EXPECT_EQ(title.type, SchemaFieldType::Input);
    ASSERT_EQ(title.rules.size(), 3u);
    EXPECT_EQ(title.rules[1].kind(), SchemaRuleKind::MaxLength);
    EXPECT_EQ(title.rules[1].unit, "byte");
    EXPECT_EQ(title.rules[1].exProperty, "include");
    EXPECT_EQ(title.rules[2].value, utf8(u8"标题自检：<a href='//ss.taobao.com'>商品合规工具</a>"));

    const SchemaField& status = *doc.find("item_status");
    ASSERT_EQ(status.options.size(), 3u);
    EXPECT_EQ(status.options[1].displayName, utf8(u8"定时上架"));
    EXPECT_EQ(status.options[1].value, "1");
    EXPECT_EQ(status.defaultValues, std::vector<std::string>{"0"});
    EXPECT_FALSE(status.hasValue());

    const SchemaRule& disable = *doc.find("start_time")->rule(SchemaRuleKind::Disable);
    ASSERT_TRUE(disable.dependGroup.has_value());
    EXPECT_EQ(disable.dependGroup->op, "and");
    ASSERT_EQ(disable.dependGroup->expresses.size(), 1u);
    EXPECT_EQ(disable.dependGroup->expresses[0].fieldId, "item_status");
    EXPECT_EQ(disable.dependGroup->expresses[0].symbol, "!=");

    EXPECT_EQ(doc.find("delivery_way")->type, SchemaFieldType::MultiCheck);
    EXPECT_EQ(doc.find("delivery_way")->defaultValues, std::vector<std::string>{"2"});
    EXPECT_EQ(doc.find("sell_words")->type, SchemaFieldType::MultiInput);

    const SchemaField& location = *doc.find("location");
    EXPECT_EQ(location.type, SchemaFieldType::Complex);
    ASSERT_EQ(location.fields.size(), 2u);
    EXPECT_EQ(location.fields[1].name, utf8(u8"城市"));

    const SchemaField& sku = *doc.find("sku");
    EXPECT_EQ(sku.type, SchemaFieldType::MultiComplex);
    EXPECT_EQ(sku.subField("sku_quantity")->defaultValues, std::vector<std::string>{"0"});
    ASSERT_EQ(sku.defaultRows.size(), 1u);
    EXPECT_EQ(sku.defaultRows[0].find("sku_price")->firstValue(), "1.00");
    EXPECT_EQ(doc.find("freight")->defaultRows.at(0).find("post_fee")->firstValue(), "5");

    const SchemaField& notice = *doc.find("notice");
    EXPECT_EQ(notice.type, SchemaFieldType::Label);
    ASSERT_TRUE(notice.labelGroup.has_value());
    EXPECT_EQ(notice.labelGroup->labels.at(0).desc, utf8(u8"请阅读"));
}

TEST(ItemSchemaRead, keepsARuleOfUnknownNameAndShowsIt) {
    SchemaDocument doc = parse(kRuleDocument);
    const SchemaRule& business = doc.find("sku")->rules.at(0);
    EXPECT_EQ(business.kind(), SchemaRuleKind::Other);
    EXPECT_EQ(business.name, "775943417_1");

    const auto notes = uncheckedRules(doc);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].fieldPath, "sku");
    EXPECT_EQ(notes[0].fieldName, "SKU");
    EXPECT_EQ(notes[0].text, "SKU与类目销售属性必须匹配");

    // It never becomes a violation, whatever the rows hold.
    doc.find("title")->setValue("t");
    doc.find("location")->complexValue().field(doc.find("location")->fields[0]).setValue("a");
    doc.find("location")->complexValue().field(doc.find("location")->fields[1]).setValue("b");
    doc.find("item_status")->setValue("0");
    ComplexRow& row = doc.find("sku")->addRow();
    row.field(*doc.find("sku")->subField("sku_price")).setValue("3");
    EXPECT_EQ(messages(checkSchemaDocument(doc)), std::vector<std::string>{});
}

TEST(ItemSchemaRead, refusesWhatIsNoSchemaDocument) {
    struct Case {
        const char* name;
        std::u8string_view text;
    };
    const Case cases[] = {
        {"not XML", u8"<itemRule><field id=\"a\" type=\"input\"></itemRule>"},
        {"field without id", u8"<itemRule><field type=\"input\"/></itemRule>"},
        {"unknown type", u8"<itemRule><field id=\"a\" type=\"slider\"/></itemRule>"},
        {"sub-field without type",
         u8"<itemRule><field id=\"c\" type=\"complex\"><fields><field id=\"x\"/></fields>"
         u8"</field></itemRule>"},
    };
    std::u8string deep;
    for (int i = 0; i <= kMaxSchemaDepth; ++i) deep += u8"<field id=\"c\" type=\"complex\"><fields>";
    for (int i = 0; i <= kMaxSchemaDepth; ++i) deep += u8"</fields></field>";
    deep = u8"<r>" + deep + u8"</r>";
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.push_back({"fields nested too deep", deep});
    for (const auto& c : all) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(readSchemaDocument(utf8(c.text), &error).has_value());
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(isValidGbk(error));
    }
}

TEST(ItemSchemaRead, acceptsAnyRootAndKeepsItForTheFilledDocument) {
    for (const char* root : {"itemRule", "itemSchema", "itemParam"}) {
        SCOPED_TRACE(root);
        const std::string text = std::string("<") + root + "><field id=\"title\" name=\"t\" type=\"input\">" +
                                 "<value>abc</value></field></" + root + ">";
        const auto doc = readSchemaDocument(text);
        ASSERT_TRUE(doc.has_value());
        EXPECT_EQ(doc->find("title")->firstValue(), "abc");
        EXPECT_EQ(writeFilledDocument(*doc), text);
    }
}

TEST(ItemSchemaRead, acceptsComplexValuesInEitherElementName) {
    // complex: the old SDK's <complex-values> or the new flow's <complex-value>; multiComplex rows
    // as several elements of either name, or as <complex-value>s inside one <complex-values>.
    const std::u8string_view forms[] = {
        u8R"(<r><field id="loc" type="complex"><complex-values><field id="prov" type="input"><value>浙江</value></field></complex-values></field>
             <field id="sku" type="multiComplex">
               <complex-values><field id="p" type="input"><value>1</value></field></complex-values>
               <complex-values><field id="p" type="input"><value>2</value></field></complex-values></field></r>)",
        u8R"(<r><field id="loc" type="complex"><complex-value><field id="prov" type="input"><value>浙江</value></field></complex-value></field>
             <field id="sku" type="multiComplex">
               <complex-value><field id="p" type="input"><value>1</value></field></complex-value>
               <complex-value><field id="p" type="input"><value>2</value></field></complex-value></field></r>)",
        u8R"(<r><field id="loc" type="complex"><complex-value><field id="prov" type="input"><value>浙江</value></field></complex-value></field>
             <field id="sku" type="multiComplex"><complex-values>
               <complex-value><field id="p" type="input"><value>1</value></field></complex-value>
               <complex-value><field id="p" type="input"><value>2</value></field></complex-value></complex-values></field></r>)",
    };
    for (std::size_t i = 0; i < std::size(forms); ++i) {
        SCOPED_TRACE(i);
        const SchemaDocument doc = parse(forms[i]);
        ASSERT_EQ(doc.find("loc")->rows.size(), 1u);
        EXPECT_EQ(doc.find("loc")->rows[0].find("prov")->firstValue(), utf8(u8"浙江"));
        const SchemaField& sku = *doc.find("sku");
        ASSERT_EQ(sku.rows.size(), 2u);
        EXPECT_EQ(sku.rows[0].find("p")->firstValue(), "1");
        EXPECT_EQ(sku.rows[1].find("p")->firstValue(), "2");
    }
}

TEST(ItemSchemaCustomValue, readsAndWritesBothForms) {
    // Old flow: the option -1 with its in_prop_<PID> companion, disabled unless -1 is chosen.
    const std::u8string_view oldFlow =
        u8R"(<itemRule>
      <field id="prop_20000" name="品牌" type="singleCheck">
        <options><option displayName="其它" value="-1"/><option displayName="甲" value="3"/></options>
      </field>
      <field id="in_prop_20000" name="品牌" type="input">
        <rules><rule name="disableRule" value="true"><depend-group operator="and">
          <depend-express fieldId="prop_20000" value="-1" symbol="!="/></depend-group></rule></rules>
      </field>
    </itemRule>)";
    SchemaDocument doc = parse(oldFlow);
    ASSERT_TRUE(setCustomValue(doc, "prop_20000", utf8(u8"自家牌")));
    EXPECT_EQ(doc.find("prop_20000")->firstValue(), "-1");
    EXPECT_EQ(customValueText(doc, "prop_20000"), utf8(u8"自家牌"));
    EXPECT_EQ(
        writeFilledDocument(doc),
        utf8(
            u8R"(<itemRule><field id="prop_20000" name="品牌" type="singleCheck"><value>-1</value></field>)"
            u8R"(<field id="in_prop_20000" name="品牌" type="input"><value>自家牌</value></field></itemRule>)"));
    // With a listed brand chosen, the companion is disabled: neither written nor checked.
    doc.find("prop_20000")->setValue("3");
    EXPECT_EQ(customValueText(doc, "prop_20000"), "");
    EXPECT_EQ(
        writeFilledDocument(doc),
        utf8(
            u8R"(<itemRule><field id="prop_20000" name="品牌" type="singleCheck"><value>3</value></field></itemRule>)"));

    // New flow: the custom text rides on the value as inputValue.
    const std::u8string_view newFlow =
        u8R"(<itemSchema><field id="catProp" type="complex">
      <complex-value><field id="p-1" name="储存条件" type="singleCheck"><value inputValue="冷藏">11455246</value></field></complex-value>
      </field><field id="p-2" name="产地" type="singleCheck"><options><option displayName="中国" value="9"/></options></field>
    </itemSchema>)";
    SchemaDocument next = parse(newFlow);
    const SchemaValue& stored = next.find("catProp")->rows.at(0).find("p-1")->values.at(0);
    EXPECT_EQ(stored.text, "11455246");
    EXPECT_EQ(stored.inputValue, utf8(u8"冷藏"));
    EXPECT_FALSE(setCustomValue(next, "p-2", "x"));  // options, no -1 form, no option named
    ASSERT_TRUE(setCustomValue(next, "p-2", utf8(u8"云南"), "9"));
    EXPECT_EQ(customValueText(next, "p-2"), utf8(u8"云南"));
    EXPECT_EQ(
        writeFilledDocument(next),
        utf8(
            u8R"(<itemSchema><field id="catProp" type="complex"><complex-values>)"
            u8R"(<field id="p-1" name="储存条件" type="singleCheck"><value inputValue="冷藏">11455246</value></field>)"
            u8R"(</complex-values></field><field id="p-2" name="产地" type="singleCheck">)"
            u8R"(<value inputValue="云南">9</value></field></itemSchema>)"));
}

TEST(ItemSchemaWrite, writesValuesOnlyInThePlatformsValueForm) {
    SchemaDocument doc = parse(kRuleDocument);
    doc.find("title")->setValue(utf8(u8"新款 <特价> & 包邮"));
    doc.find("item_status")->setValue("1");
    doc.find("start_time")->setValue("2024-05-01 10:00:00");
    doc.find("delivery_way")->setValues({"2", "1"});
    SchemaField& location = *doc.find("location");
    location.complexValue().field(location.fields[0]).setValue(utf8(u8"浙江"));
    location.complexValue().field(location.fields[1]).setValue(utf8(u8"杭州"));
    SchemaField& sku = *doc.find("sku");
    for (const char* price : {"9.90", "19.90"})
        sku.addRow().field(*sku.subField("sku_price")).setValue(price);
    sku.rows[1].field(*sku.subField("sku_quantity")).setValue("");  // empty: left out

    EXPECT_EQ(
        writeFilledDocument(doc),
        utf8(
            u8R"(<itemRule>)"
            u8R"(<field id="title" name="宝贝标题" type="input"><value>新款 &lt;特价&gt; &amp; 包邮</value></field>)"
            u8R"(<field id="item_status" name="商品状态" type="singleCheck"><value>1</value></field>)"
            u8R"(<field id="start_time" name="开始时间" type="input"><value>2024-05-01 10:00:00</value></field>)"
            u8R"(<field id="delivery_way" name="提取方式" type="multiCheck"><values><value>2</value>)"
            u8R"(<value>1</value></values></field>)"
            u8R"(<field id="location" name="所在地" type="complex"><complex-values>)"
            u8R"(<field id="prov" name="省份" type="input"><value>浙江</value></field>)"
            u8R"(<field id="city" name="城市" type="input"><value>杭州</value></field></complex-values></field>)"
            u8R"(<field id="sku" name="SKU" type="multiComplex">)"
            u8R"(<complex-values><field id="sku_price" name="价格" type="input"><value>9.90</value></field></complex-values>)"
            u8R"(<complex-values><field id="sku_price" name="价格" type="input"><value>19.90</value></field></complex-values>)"
            u8R"(</field></itemRule>)"));

    // start_time is disabled unless item_status is 1.
    doc.find("item_status")->setValue("0");
    EXPECT_EQ(writeFilledDocument(doc).find("start_time"), std::string::npos);
}

TEST(ItemSchemaWrite, roundTripsThroughParseFillWriteParse) {
    SchemaDocument doc = parse(kRuleDocument);
    doc.find("title")->setValue(utf8(u8"儿童奶嘴 宽口径"));
    doc.find("sell_words")->setValues({utf8(u8"防胀气"), "BPA free"});
    SchemaField& location = *doc.find("location");
    location.complexValue().field(location.fields[0]).setValue(utf8(u8"广东"));
    location.complexValue().field(location.fields[1]).setValue(utf8(u8"深圳"));
    SchemaField& sku = *doc.find("sku");
    ComplexRow& row = sku.addRow();
    row.field(*sku.subField("sku_price")).setValue("12.50");
    row.field(*sku.subField("sku_quantity")).setValue("7");
    EXPECT_EQ(applySchemaDefaults(doc), 1);  // item_status: required, default 0
    EXPECT_EQ(messages(checkSchemaDocument(doc)), std::vector<std::string>{});

    const std::string written = writeFilledDocument(doc);
    const SchemaDocument back = parse(written);
    EXPECT_EQ(back.rootName, "itemRule");
    ASSERT_EQ(back.fields.size(), 5u);  // title, item_status, sell_words, location, sku
    EXPECT_EQ(back.find("title")->firstValue(), utf8(u8"儿童奶嘴 宽口径"));
    EXPECT_EQ(back.find("item_status")->firstValue(), "0");
    EXPECT_EQ(valueTexts(back.find("sell_words")), (std::vector<std::string>{utf8(u8"防胀气"), "BPA free"}));
    EXPECT_EQ(back.find("location")->rows.at(0).find("city")->firstValue(), utf8(u8"深圳"));
    ASSERT_EQ(back.find("sku")->rows.size(), 1u);
    EXPECT_EQ(back.find("sku")->rows[0].find("sku_quantity")->firstValue(), "7");
    EXPECT_TRUE(back.find("title")->rules.empty());
    EXPECT_TRUE(back.find("item_status")->options.empty());
    // Written again, the read-back document gives the same bytes.
    EXPECT_EQ(writeFilledDocument(back), written);
}

// One field "宝贝标题" of the given type and rules (and options), filled with values split at
// '|'; the expected message, "" when the value passes.
struct RuleCase {
    const char* name;
    const char* type;
    std::u8string_view body;  // <rules> and <options> of the field
    std::u8string_view values;
    const char* expected;
};

const RuleCase kRuleCases[] = {
    {"byte length at the limit", "input",
     u8R"(<rules><rule name="maxLengthRule" value="60" unit="byte"/></rules>)",
     u8"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十", ""},
    {"byte length over: a Chinese character is 2", "input",
     u8R"(<rules><rule name="maxLengthRule" value="60" exProperty="include" unit="byte"/></rules>)",
     u8"新款1234567890123456789012345678901234567890123456789012345678901",
     "宝贝标题：最多60字节（现在65字节）"},
    {"byte length, not include", "input",
     u8R"(<rules><rule name="maxLengthRule" value="4" exProperty="not include" unit="byte"/></rules>)",
     u8"abcd", "宝贝标题：必须少于4字节（现在4字节）"},
    {"character length at the limit", "input",
     u8R"(<rules><rule name="maxLengthRule" value="5" unit="character"/></rules>)", u8"一二三四五", ""},
    {"character length over", "input",
     u8R"(<rules><rule name="maxLengthRule" value="5" unit="character"/></rules>)", u8"一二三四五六",
     "宝贝标题：最多5个字符（现在6个字符）"},
    {"minimum byte length", "input", u8R"(<rules><rule name="minLengthRule" value="4" unit="byte"/></rules>)",
     u8"中", "宝贝标题：至少4字节（现在2字节）"},
    {"maximum value at the bound", "input", u8R"(<rules><rule name="maxValueRule" value="100"/></rules>)",
     u8"100.00", ""},
    {"maximum value over", "input",
     u8R"(<rules><rule name="maxValueRule" value="100" exProperty="include"/></rules>)", u8"100.01",
     "宝贝标题：不能大于100（现在100.01）"},
    {"maximum value, not include, below", "input",
     u8R"(<rules><rule name="maxValueRule" value="100000000.00" exProperty="not include"/></rules>)",
     u8"99999999.99", ""},
    {"maximum value, not include, at the bound", "input",
     u8R"(<rules><rule name="maxValueRule" value="100000000.00" exProperty="not include"/></rules>)",
     u8"100000000", "宝贝标题：必须小于100000000.00（现在100000000）"},
    {"minimum value, not include, at the bound", "input",
     u8R"(<rules><rule name="minValueRule" value="1.00" exProperty="not include"/></rules>)", u8"1",
     "宝贝标题：必须大于1.00（现在1）"},
    {"minimum value, not include, above", "input",
     u8R"(<rules><rule name="minValueRule" value="1.00" exProperty="not include"/></rules>)", u8"1.001", ""},
    {"minimum value, include, below", "input",
     u8R"(<rules><rule name="minValueRule" value="0" exProperty="include"/></rules>)", u8"-0.5",
     "宝贝标题：不能小于0（现在-0.5）"},
    {"value rule on no number", "input", u8R"(<rules><rule name="maxValueRule" value="10"/></rules>)",
     u8"ten", "宝贝标题：应为数字（现在“ten”）"},
    {"decimal", "input", u8R"(<rules><rule name="valueTypeRule" value="decimal"/></rules>)", u8"12.5", ""},
    {"decimal with a comma", "input", u8R"(<rules><rule name="valueTypeRule" value="decimal"/></rules>)",
     u8"12,5", "宝贝标题：应为数字（现在“12,5”）"},
    {"integer beyond 32 bits", "input", u8R"(<rules><rule name="valueTypeRule" value="integer"/></rules>)",
     u8"2147483648", "宝贝标题：应为整数（现在“2147483648”）"},
    {"long beyond 32 bits", "input", u8R"(<rules><rule name="valueTypeRule" value="long"/></rules>)",
     u8"2147483648", ""},
    {"date", "input", u8R"(<rules><rule name="valueTypeRule" value="date"/></rules>)", u8"2024-02-29", ""},
    {"date that does not exist", "input", u8R"(<rules><rule name="valueTypeRule" value="date"/></rules>)",
     u8"2023-02-29", "宝贝标题：应为日期，如2024-01-31（现在“2023-02-29”）"},
    {"time", "input", u8R"(<rules><rule name="valueTypeRule" value="time"/></rules>)",
     u8"2024-01-31 08:00:00", ""},
    {"time without the clock", "input", u8R"(<rules><rule name="valueTypeRule" value="time"/></rules>)",
     u8"2024-01-31", "宝贝标题：应为时间，如2024-01-31 08:00:00（现在“2024-01-31”）"},
    {"url", "input", u8R"(<rules><rule name="valueTypeRule" value="url"/></rules>)",
     u8"https://img.example.com/a.jpg", ""},
    {"url without scheme", "input", u8R"(<rules><rule name="valueTypeRule" value="url"/></rules>)",
     u8"img/a.jpg", "宝贝标题：应为网址（现在“img/a.jpg”）"},
    {"text and html take anything", "input",
     u8R"(<rules><rule name="valueTypeRule" value="text"/><rule name="valueTypeRule" value="html"/></rules>)",
     u8"<p>任意</p>", ""},
    {"regex whole match", "input", u8R"(<rules><rule name="regexRule" value="^[0-9]*$"/></rules>)", u8"123",
     ""},
    {"regex must match the whole value", "input",
     u8R"(<rules><rule name="regexRule" value="[0-9]+"/></rules>)", u8"12a",
     "宝贝标题：格式不对（现在“12a”）"},
    {"regex with Java's \\u escapes", "input",
     u8R"(<rules><rule name="regexRule" value="[\u4e00-\u9fa5]+"/></rules>)", u8"中文", ""},
    {"regex with Java's \\u escapes, violated", "input",
     u8R"(<rules><rule name="regexRule" value="[\u4e00-\u9fa5]+"/></rules>)", u8"中a",
     "宝贝标题：格式不对（现在“中a”）"},
    {"regex that does not compile is not judged", "input",
     u8R"(<rules><rule name="regexRule" value="([a-"/></rules>)", u8"x", ""},
    {"decimal digits within", "input", u8R"(<rules><rule name="maxDecimalDigitsRule" value="2"/></rules>)",
     u8"1.20", ""},
    {"too many decimal digits", "input", u8R"(<rules><rule name="maxDecimalDigitsRule" value="2"/></rules>)",
     u8"1.234", "宝贝标题：最多2位小数（现在3位）"},
    {"too few decimal digits", "input", u8R"(<rules><rule name="minDecimalDigitsRule" value="2"/></rules>)",
     u8"1.2", "宝贝标题：至少2位小数（现在1位）"},
    {"input number within", "multiInput", u8R"(<rules><rule name="maxInputNumRule" value="2"/></rules>)",
     u8"a|b", ""},
    {"too many inputs", "multiInput", u8R"(<rules><rule name="maxInputNumRule" value="2"/></rules>)",
     u8"a|b|c", "宝贝标题：最多2个（现在3个）"},
    {"too few inputs", "multiCheck",
     u8R"(<rules><rule name="minInputNumRule" value="2"/></rules><options><option displayName="红" value="1"/>)"
     u8R"(<option displayName="蓝" value="2"/></options>)",
     u8"1", "宝贝标题：至少2个（现在1个）"},
    {"an option", "singleCheck", u8R"(<options><option displayName="全新" value="5"/></options>)", u8"5", ""},
    {"no option", "singleCheck", u8R"(<options><option displayName="全新" value="5"/></options>)", u8"9",
     "宝贝标题：“9”不是可选的值"},
    {"option of a multiCheck", "multiCheck", u8R"(<options><option displayName="全新" value="5"/></options>)",
     u8"5|6", "宝贝标题：“6”不是可选的值"},
    {"option offered only under a condition", "singleCheck",
     u8R"(<options><option displayName="全新" value="5"><depend-group operator="and">)"
     u8R"(<depend-express fieldId="other" value="1" symbol="=="/></depend-group></option></options>)",
     u8"5", "宝贝标题：“5”不是可选的值"},
    {"required and filled", "input", u8R"(<rules><rule name="requiredRule" value="true"/></rules>)", u8"x",
     ""},
    {"required and empty", "input", u8R"(<rules><rule name="requiredRule" value="true"/></rules>)", u8"",
     "宝贝标题：必须填写"},
    {"required false", "input", u8R"(<rules><rule name="requiredRule" value="false"/></rules>)", u8"", ""},
    {"required only under a condition that fails", "input",
     u8R"(<rules><rule name="requiredRule" value="true"><depend-group operator="and">)"
     u8R"(<depend-express fieldId="other" value="1" symbol="=="/></depend-group></rule></rules>)",
     u8"", ""},
    {"a rule that holds only under a condition that fails", "input",
     u8R"(<rules><rule name="maxLengthRule" value="1" unit="byte"><depend-group operator="and">)"
     u8R"(<depend-express fieldId="other" value="1" symbol="=="/></depend-group></rule></rules>)",
     u8"long", ""},
    {"a disabled field is not checked", "input",
     u8R"(<rules><rule name="disableRule" value="true"/><rule name="requiredRule" value="true"/></rules>)",
     u8"", ""},
    {"tip, devTip and business rules are not checked", "input",
     u8R"(<rules><rule name="tipRule" value="提示"/><rule name="devTipRule" value="开发提示"/>)"
     u8R"(<rule name="775943417_1" value="SKU与类目销售属性必须匹配"/><rule name="asyncQueryRule" value="x"/></rules>)",
     u8"v", ""},
};

TEST(SchemaCheck, judgesEachRuleOnTheFilledValue) {
    for (const auto& c : kRuleCases) {
        SCOPED_TRACE(c.name);
        const std::string text =
            utf8(u8R"(<itemRule><field id="other" type="input"/><field id="f" name="宝贝标题" type=")") +
            c.type + "\">" + utf8(c.body) + "</field></itemRule>";
        auto doc = readSchemaDocument(text);
        ASSERT_TRUE(doc.has_value());
        std::vector<std::string> values;
        const std::string all = utf8(c.values);
        for (std::size_t start = 0; !all.empty() && start <= all.size();) {
            const std::size_t bar = std::min(all.find('|', start), all.size());
            values.push_back(all.substr(start, bar - start));
            start = bar + 1;
        }
        doc->find("f")->setValues(values);
        const auto violations = checkSchemaDocument(*doc);
        if (*c.expected == '\0') {
            EXPECT_EQ(messages(violations), std::vector<std::string>{});
        } else {
            ASSERT_EQ(messages(violations), std::vector<std::string>{c.expected});
            EXPECT_EQ(violations[0].fieldPath, "f");
            EXPECT_EQ(violations[0].fieldName, "宝贝标题");
        }
    }
}

TEST(SchemaCheck, reportsTheRuleAndTheValue) {
    SchemaDocument doc = parse(kRuleDocument);
    doc.find("title")->setValue(utf8(u8"新款1234567890123456789012345678901234567890123456789012345678901"));
    const auto violations = checkSchemaDocument(doc);
    ASSERT_FALSE(violations.empty());
    EXPECT_EQ(violations[0].ruleName, "maxLengthRule");
    EXPECT_EQ(violations[0].value, "新款1234567890123456789012345678901234567890123456789012345678901");
    EXPECT_EQ(violations[0].message, "宝贝标题：最多60字节（现在65字节）");
}

TEST(SchemaCheck, judgesSizeRulesThroughTheLookups) {
    const std::u8string_view text =
        u8R"(<itemRule><field id="pic" name="主图" type="input"><rules>
      <rule name="maxTargetSizeRule" value="500" unit="kb"/>
      <rule name="minImageSizeRule" value="700x700"/>
      <rule name="maxImageSizeRule" value="960x620"/>
    </rules></field></itemRule>)";
    SchemaDocument doc = parse(text);
    doc.find("pic")->setValue("https://img.example.com/a.jpg");
    EXPECT_TRUE(checkSchemaDocument(doc).empty());  // nothing to measure with

    SchemaCheckLookups lookups;
    lookups.fileBytes = [](const std::string&) { return std::optional<std::uint64_t>(600 * 1024 - 100); };
    lookups.imageSize = [](const std::string&) { return std::optional<ImageSize>({1000, 620}); };
    EXPECT_EQ(messages(checkSchemaDocument(doc, lookups)),
              (std::vector<std::string>{"主图：文件不能大于500KB（现在600KB）",
                                        "主图：图片不能小于700x700（现在1000x620）",
                                        "主图：图片不能大于960x620（现在1000x620）"}));
    lookups.fileBytes = [](const std::string&) { return std::optional<std::uint64_t>(500 * 1024); };
    lookups.imageSize = [](const std::string&) { return std::optional<ImageSize>({800, 620}); };
    EXPECT_EQ(messages(checkSchemaDocument(doc, lookups)),
              std::vector<std::string>{"主图：图片不能小于700x700（现在800x620）"});
}

TEST(SchemaCheck, checksComplexSubFieldsAndEveryMultiComplexRow) {
    SchemaDocument doc = parse(kRuleDocument);
    doc.find("title")->setValue("t");
    doc.find("item_status")->setValue("0");
    SchemaField& sku = *doc.find("sku");
    sku.addRow().field(*sku.subField("sku_price")).setValue("0");
    ComplexRow& second = sku.addRow();
    second.field(*sku.subField("sku_quantity")).setValue("1.5");
    const auto violations = checkSchemaDocument(doc);
    EXPECT_EQ(messages(violations), (std::vector<std::string>{
                                        "所在地/省份：必须填写",
                                        "所在地/城市：必须填写",
                                        "SKU第1行/价格：必须大于0.00（现在0）",
                                        "SKU第2行/价格：必须填写",
                                        "SKU第2行/数量：应为整数（现在“1.5”）",
                                    }));
    ASSERT_EQ(violations.size(), 5u);
    EXPECT_EQ(violations[0].fieldPath, "location/prov");
    EXPECT_EQ(violations[2].fieldPath, "sku[1]/sku_price");
    EXPECT_EQ(violations[4].fieldPath, "sku[2]/sku_quantity");
}

// The document the depend-express cases are judged against.
constexpr std::u8string_view kDependDocument =
    u8R"(<itemParam>
  <field id="status" type="singleCheck"><value>1</value></field>
  <field id="ways" type="multiCheck"><values><value>1</value><value>2</value></values></field>
  <field id="price" type="input"><value>12.50</value></field>
  <field id="note" type="input"><value/></field>
  <field id="title" type="input"><value>春季新款</value></field>
</itemParam>)";

TEST(SchemaDepend, eachSymbolOnSingleAndMultiValuedFields) {
    struct Case {
        const char* fieldId;
        const char* symbol;
        std::u8string_view value;
        bool holds;
    };
    const Case cases[] = {
        {"status", "==", u8"1", true},
        {"status", "==", u8"2", false},
        {"status", "!=", u8"2", true},
        {"status", "!=", u8"1", false},
        {"ways", "==", u8"2", false},  // == must hold for every value
        {"ways", "!=", u8"2", true},
        {"ways", "contains", u8"2", true},  // contains for some
        {"ways", "contains", u8"3", false},
        {"ways", "not contains", u8"3", true},
        {"ways", "not contains", u8"1", false},
        {"title", "contains", u8"新款", true},  // a single value: a substring
        {"title", "not contains", u8"秋季", true},
        {"price", ">", u8"12", true},
        {"price", ">", u8"12.5", false},
        {"price", ">=", u8"12.5", true},
        {"price", "<", u8"100", true},
        {"price", "<=", u8"12.4", false},
        {"title", ">", u8"1", false},  // no number: an order never holds
        {"note", "is null", u8"", true},
        {"price", "is null", u8"", false},
        {"missing", "is null", u8"", true},
        {"missing", "==", u8"1", false},
        {"note", "==", u8"", true},
        {"status", "~=", u8"1", false},  // unknown symbol
    };
    const SchemaDocument doc = parse(kDependDocument);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fieldId) + " " + c.symbol + " " + utf8(c.value));
        DependGroup group;
        group.expresses.push_back({c.fieldId, utf8(c.value), c.symbol});
        EXPECT_EQ(dependGroupHolds(group, doc), c.holds);
        group.op = "or";
        EXPECT_EQ(dependGroupHolds(group, doc), c.holds);
    }
}

TEST(SchemaDepend, nestedGroupsJoinByTheirOperators) {
    const SchemaDocument doc = parse(kDependDocument);
    const DependExpress yes{"status", "1", "=="};
    const DependExpress no{"status", "2", "=="};
    const auto group = [](const char* op, std::vector<DependExpress> e, std::vector<DependGroup> g = {}) {
        DependGroup d;
        d.op = op;
        d.expresses = std::move(e);
        d.groups = std::move(g);
        return d;
    };
    EXPECT_TRUE(dependGroupHolds(group("and", {yes, yes}), doc));
    EXPECT_FALSE(dependGroupHolds(group("and", {yes, no}), doc));
    EXPECT_TRUE(dependGroupHolds(group("or", {no, yes}), doc));
    EXPECT_FALSE(dependGroupHolds(group("or", {no, no}), doc));
    // and(yes, or(no, and(yes, yes))) and or(no, and(yes, or(no, no)))
    EXPECT_TRUE(dependGroupHolds(group("and", {yes}, {group("or", {no}, {group("and", {yes, yes})})}), doc));
    EXPECT_FALSE(dependGroupHolds(group("or", {no}, {group("and", {yes}, {group("or", {no, no})})}), doc));
    EXPECT_TRUE(dependGroupHolds(group("OR", {no}, {group("and", {}, {group("or", {no, yes})})}), doc));
}

TEST(SchemaDepend, nestedGroupsFromTheDocumentDriveRulesInsideRows) {
    // sku_memo is required when its own row's kind is 2, or when the shop-wide mode is "strict"
    // and the price is at least 100.
    const std::u8string_view text =
        u8R"(<itemRule>
      <field id="mode" type="singleCheck"><options><option displayName="严格" value="strict"/>
        <option displayName="宽松" value="loose"/></options></field>
      <field id="sku" name="SKU" type="multiComplex"><fields>
        <field id="kind" type="input"/>
        <field id="price" type="input"/>
        <field id="sku_memo" name="备注" type="input"><rules><rule name="requiredRule" value="true">
          <depend-group operator="or">
            <depend-express fieldId="kind" value="2" symbol="=="/>
            <depend-group operator="and">
              <depend-express fieldId="mode" value="strict" symbol="=="/>
              <depend-express fieldId="price" value="100" symbol="&gt;="/>
            </depend-group>
          </depend-group></rule></rules></field>
      </fields></field>
    </itemRule>)";
    SchemaDocument doc = parse(text);
    SchemaField& sku = *doc.find("sku");
    const auto addRow = [&](const char* kind, const char* price) {
        ComplexRow& row = sku.addRow();
        row.field(*sku.subField("kind")).setValue(kind);
        row.field(*sku.subField("price")).setValue(price);
    };
    addRow("2", "5");    // kind 2
    addRow("1", "150");  // strict and >= 100, once mode is strict
    addRow("1", "50");   // neither
    doc.find("mode")->setValue("loose");
    EXPECT_EQ(messages(checkSchemaDocument(doc)), std::vector<std::string>{"SKU第1行/备注：必须填写"});
    doc.find("mode")->setValue("strict");
    EXPECT_EQ(messages(checkSchemaDocument(doc)),
              (std::vector<std::string>{"SKU第1行/备注：必须填写", "SKU第2行/备注：必须填写"}));
}

TEST(SchemaDefaults, fillRequiredEmptyFieldsOnly) {
    SchemaDocument doc = parse(kRuleDocument);
    // freight has a default row but is not required; delivery_way a default but is not required.
    EXPECT_EQ(applySchemaDefaults(doc), 1);
    EXPECT_EQ(doc.find("item_status")->firstValue(), "0");
    EXPECT_FALSE(doc.find("delivery_way")->hasValue());
    EXPECT_FALSE(doc.find("freight")->hasValue());
    // A value given is kept.
    doc.find("item_status")->setValue("2");
    EXPECT_EQ(applySchemaDefaults(doc), 0);
    EXPECT_EQ(doc.find("item_status")->firstValue(), "2");

    // Required multiComplex with default rows, and a required sub-field default inside a row.
    const std::u8string_view text =
        u8R"(<itemRule>
      <field id="sku" type="multiComplex"><rules><rule name="requiredRule" value="true"/></rules>
        <fields><field id="q" type="input"><rules><rule name="requiredRule" value="true"/></rules>
          <default-value>0</default-value></field>
          <field id="p" type="input"/></fields>
        <default-values><default-complex-values><field id="p" type="input"><value>1</value></field>
        </default-complex-values></default-values></field>
    </itemRule>)";
    SchemaDocument rows = parse(text);
    EXPECT_EQ(applySchemaDefaults(rows), 2);  // the row, then q inside it
    ASSERT_EQ(rows.find("sku")->rows.size(), 1u);
    EXPECT_EQ(rows.find("sku")->rows[0].find("p")->firstValue(), "1");
    EXPECT_EQ(rows.find("sku")->rows[0].find("q")->firstValue(), "0");
    EXPECT_TRUE(checkSchemaDocument(rows).empty());
}

TEST(SchemaQuestions, listRequiredFieldsStillEmptyWithOptionsAndTips) {
    const std::u8string_view text =
        u8R"(<itemRule>
      <field id="title" name="宝贝标题" type="input"><rules><rule name="requiredRule" value="true"/>
        <rule name="tipRule" value="最多允许输入30个汉字（60字符）"/>
        <rule name="tipRule" value="自检：&lt;a href='//ss.taobao.com'&gt;商品合规工具&lt;/a&gt;"/></rules></field>
      <field id="prop_20000" name="品牌" type="singleCheck"><rules><rule name="requiredRule" value="true"/></rules>
        <options><option displayName="甲牌" value="3"/>
          <option displayName="乙牌" value="4"><depend-group><depend-express fieldId="title" value="x" symbol="=="/>
          </depend-group></option></options></field>
      <field id="item_status" type="singleCheck"><rules><rule name="requiredRule" value="true"/></rules>
        <default-value>0</default-value></field>
      <field id="service_version" type="input"><rules><rule name="requiredRule" value="true"/>
        <rule name="readOnlyRule" value="true"/></rules></field>
      <field id="start_time" type="input"><rules><rule name="requiredRule" value="true"/>
        <rule name="disableRule" value="true"/></rules></field>
      <field id="stuff_status" type="singleCheck"><rules><rule name="requiredRule" value="true"/></rules>
        <value>5</value></field>
      <field id="location" name="所在地" type="complex"><rules><rule name="requiredRule" value="true"/></rules>
        <fields><field id="prov" name="省份" type="input"><rules><rule name="requiredRule" value="true"/></rules></field>
          <field id="zip" type="input"/></fields></field>
      <field id="images" name="主图" type="complex"><rules><rule name="requiredRule" value="true"/></rules>
        <fields><field id="image_0" type="input"/></fields></field>
      <field id="sku" name="SKU" type="multiComplex"><rules><rule name="requiredRule" value="true"/></rules>
        <fields><field id="sku_price" type="input"/></fields></field>
      <field id="memo" type="input"/>
    </itemRule>)";
    const SchemaDocument doc = parse(text);
    const auto questions = emptyRequiredFields(doc);
    std::vector<std::string> paths;
    for (const auto& q : questions) paths.push_back(q.fieldPath);
    EXPECT_EQ(paths, (std::vector<std::string>{"title", "prop_20000", "location/prov", "images", "sku"}));
    ASSERT_EQ(questions.size(), 5u);
    EXPECT_EQ(questions[0].name, "宝贝标题");
    EXPECT_EQ(questions[0].tips,
              (std::vector<std::string>{"最多允许输入30个汉字（60字符）", "自检：商品合规工具"}));
    EXPECT_EQ(questions[1].type, SchemaFieldType::SingleCheck);
    ASSERT_EQ(questions[1].options.size(), 1u);  // 乙牌 is offered only while title == x
    EXPECT_EQ(questions[1].options[0].displayName, "甲牌");
    EXPECT_EQ(questions[1].options[0].value, "3");
    EXPECT_EQ(questions[2].name, "所在地/省份");
    EXPECT_EQ(questions[3].name, "主图");
}

}  // namespace
}  // namespace kopirel
