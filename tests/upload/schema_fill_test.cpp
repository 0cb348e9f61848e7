#include "upload/schema_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "schema_test_support.h"
#include "upload/schema_check.h"

// Rule documents and expected document values are UTF-8 (u8 literals); the row's texts and the
// notes are plain literals, hence GBK like the package and the module's notes.

namespace kopirel {
namespace {

using test::parse;
using test::utf8;
using test::valueTexts;

std::string value(const SchemaDocument& document, std::string_view id) {
    const SchemaField* field = document.find(id);
    return field ? field->firstValue() : "<missing>";
}

// The value of sub-field `subId` in row `row` (0-based) of a complex or multiComplex field.
std::string rowValue(const SchemaDocument& document, std::string_view id, std::size_t row,
                     std::string_view subId) {
    const SchemaField* field = document.find(id);
    if (!field || row >= field->rows.size()) return "<no row>";
    const SchemaField* sub = field->rows[row].find(subId);
    return sub ? sub->firstValue() : "<missing>";
}

std::vector<std::string> questionPaths(const SchemaDocument& document) {
    std::vector<std::string> out;
    for (const SchemaQuestion& q : emptyRequiredFields(document)) out.push_back(q.fieldPath);
    return out;
}

bool noteMentions(const SchemaFillResult& result, std::string_view text) {
    return std::any_of(result.notes.begin(), result.notes.end(),
                       [&](const std::string& note) { return note.find(text) != std::string::npos; });
}

// A category's rule document in the old form: prop_<PID> fields, a custom brand through "-1" and
// in_prop_20000, the freight fees inside a complex that only a fee-charged freight enables.
constexpr std::u8string_view kPropDocument =
    u8R"(<itemRule>
  <field id="title" name="宝贝标题" type="input">
    <rules><rule name="requiredRule" value="true"/><rule name="maxLengthRule" value="60" unit="byte"/></rules>
  </field>
  <field id="sell_points" name="卖点" type="complex">
    <fields><field id="sell_point_0" name="卖点1" type="input"/><field id="sell_point_1" name="卖点2" type="input"/></fields>
  </field>
  <field id="price" name="一口价" type="input"><rules><rule name="requiredRule" value="true"/></rules></field>
  <field id="quantity" name="数量" type="input"><rules><rule name="requiredRule" value="true"/></rules></field>
  <field id="outer_id" name="商家编码" type="input"/>
  <field id="item_images" name="主图" type="complex">
    <fields>
      <field id="item_image_0" name="主图1" type="input"><rules><rule name="requiredRule" value="true"/></rules></field>
      <field id="item_image_1" name="主图2" type="input"/><field id="item_image_2" name="主图3" type="input"/>
      <field id="item_image_3" name="主图4" type="input"/><field id="item_image_4" name="主图5" type="input"/>
    </fields>
  </field>
  <field id="description" name="描述" type="input"><rules><rule name="requiredRule" value="true"/></rules></field>
  <field id="location" name="所在地" type="complex">
    <rules><rule name="requiredRule" value="true"/></rules>
    <fields>
      <field id="prov" name="省份" type="input"><rules><rule name="requiredRule" value="true"/></rules></field>
      <field id="city" name="城市" type="input"><rules><rule name="requiredRule" value="true"/></rules></field>
    </fields>
  </field>
  <field id="item_status" name="商品状态" type="singleCheck">
    <rules><rule name="requiredRule" value="true"/></rules>
    <options><option displayName="出售中" value="0"/><option displayName="定时上架" value="1"/><option displayName="仓库中" value="2"/></options>
    <default-value>0</default-value>
  </field>
  <field id="freight_payer" name="运费承担" type="singleCheck">
    <options><option displayName="卖家承担运费" value="2"/><option displayName="买家承担运费" value="1"/></options>
  </field>
  <field id="freight_by_buyer" name="买家承担运费方式" type="singleCheck">
    <options><option displayName="运费模板" value="postage"/><option displayName="运费明细" value="freight_details"/></options>
  </field>
  <field id="postage_id" name="运费模板" type="input">
    <rules><rule name="disableRule" value="true"><depend-group operator="and">
      <depend-express fieldId="freight_by_buyer" value="postage" symbol="!="/></depend-group></rule></rules>
  </field>
  <field id="freight" name="运费" type="complex">
    <rules><rule name="disableRule" value="true"><depend-group operator="and">
      <depend-express fieldId="freight_by_buyer" value="freight_details" symbol="!="/></depend-group></rule></rules>
    <fields><field id="post_fee" name="平邮" type="input"/><field id="express_fee" name="快递" type="input"/><field id="ems_fee" name="EMS" type="input"/></fields>
  </field>
  <field id="prop_20000" name="品牌" type="singleCheck">
    <rules><rule name="requiredRule" value="true"/></rules>
    <options><option displayName="耐克" value="3"/><option displayName="其它" value="-1"/></options>
  </field>
  <field id="in_prop_20000" name="品牌" type="input">
    <rules><rule name="disableRule" value="true"><depend-group operator="and">
      <depend-express fieldId="prop_20000" value="-1" symbol="!="/></depend-group></rule></rules>
  </field>
  <field id="prop_20021" name="材质" type="multiCheck">
    <options><option displayName="棉" value="105255"/><option displayName="麻" value="3267653"/><option displayName="涤纶" value="28355"/></options>
  </field>
  <field id="prop_1632501" name="货号" type="input"/>
  <field id="prop_122216" name="风格" type="singleCheck">
    <rules><rule name="requiredRule" value="true"/></rules>
    <options><option displayName="通勤" value="1"/><option displayName="街头" value="2"/></options>
  </field>
  <field id="prop_13021751" name="适用季节" type="singleCheck">
    <rules><rule name="requiredRule" value="true"/></rules>
    <options><option displayName="夏季" value="5"/><option displayName="冬季" value="6"/></options>
  </field>
  <field id="sku" name="SKU" type="multiComplex">
    <fields>
      <field id="prop_1627207" name="颜色分类" type="singleCheck">
        <options><option displayName="白色" value="28320"/><option displayName="黑色" value="28341"/></options>
      </field>
      <field id="prop_20509" name="尺码" type="singleCheck">
        <options><option displayName="S" value="28314"/><option displayName="M" value="28315"/></options>
      </field>
      <field id="sku_price" name="价格" type="input"/><field id="sku_quantity" name="数量" type="input"/>
      <field id="sku_outerId" name="商家编码" type="input"/>
    </fields>
  </field>
  <field id="prop_extend_1627207" name="颜色图片" type="multiComplex">
    <fields>
      <field id="prop_1627207" name="颜色分类" type="singleCheck">
        <options><option displayName="白色" value="28320"/><option displayName="黑色" value="28341"/></options>
      </field>
      <field id="alias_name" name="别名" type="input"/><field id="prop_image" name="图片" type="input"/>
    </fields>
  </field>
</itemRule>)";

// The new flow's form: camelCase ids, the category properties in catProp/p-<PID>, the custom
// value as inputValue, status options of other values, fees as top-level fields.
constexpr std::u8string_view kCatPropDocument =
    u8R"(<itemSchema>
  <field id="title" name="宝贝标题" type="input"><rules><rule name="requiredRule" value="true"/></rules></field>
  <field id="outerId" name="商家编码" type="input"/>
  <field id="sell_points" name="卖点" type="multiInput"/>
  <field id="descForPC" name="电脑端描述" type="input"/>
  <field id="item_status" name="商品状态" type="singleCheck">
    <options><option displayName="立即出售中" value="A"/><option displayName="放入仓库中" value="B"/></options>
  </field>
  <field id="freight_payer" name="运费承担" type="singleCheck">
    <options><option displayName="卖家承担运费" value="seller"/><option displayName="买家承担运费" value="buyer"/></options>
  </field>
  <field id="post_fee" name="平邮" type="input"/><field id="express_fee" name="快递" type="input"/>
  <field id="ems_fee" name="EMS" type="input"/>
  <field id="quantity" name="数量" type="input"/>
  <field id="catProp" name="类目属性" type="complex">
    <fields>
      <field id="p-20000" name="品牌" type="singleCheck">
        <rules><rule name="requiredRule" value="true"/></rules>
        <options><option displayName="耐克" value="3"/><option displayName="其它" value="-1"/></options>
      </field>
      <field id="p-20021" name="材质" type="multiCheck">
        <options><option displayName="棉" value="105255"/><option displayName="涤纶" value="28355"/></options>
      </field>
      <field id="p-1632501" name="货号" type="input"/>
      <field id="p-13021751" name="适用季节" type="singleCheck">
        <rules><rule name="requiredRule" value="true"/></rules>
        <options><option displayName="夏季" value="5"/><option displayName="冬季" value="6"/></options>
      </field>
    </fields>
  </field>
</itemSchema>)";

UploadRow packageRow() {
    UploadRow row;
    row.rowNumber = 1;
    row.title = "夏季新款 纯棉T恤";
    row.cid = "50000671";
    row.locationState = "浙江";
    row.locationCity = "杭州";
    row.price = "99.00";
    row.num = "10";
    row.freightPayer = "buyer";
    row.postFee = "6.00";
    row.expressFee = "0";
    row.emsFee = "1000";
    row.props =
        "20000:-5;20021:105255;20021:28355;20021:77777;122216:999;1627207:28320;1627207:28341;20509:28314;"
        "1632501:4444;88888:1";
    row.propertyAlias = "20000:-5:自家牌;1627207:28341:曜石黑";
    row.inputPids = "1632501";
    row.inputStr = "HH-2024";
    row.outerId = "A-100";
    row.sellPoint = "透气舒适";
    row.skus = {{"99.00", "3", "A-100-W", "1627207:28320;20509:28314"},
                {"109.00", "4", "A-100-B", "1627207:28341;20509:28314"}};
    for (int i = 0; i < 6; ++i) row.mainPictures.push_back({"main" + std::to_string(i) + ".jpg", i, ""});
    std::swap(row.mainPictures[0], row.mainPictures[1]);  // position order is the fill's own job
    row.propertyPictures = {{"white.jpg", 0, "1627207:28320"}, {"black.jpg", 0, "1627207:28341"}};
    return row;
}

// Every local picture has an address except main2.jpg, which did not go up.
std::string remoteAddress(const std::string& file) {
    return file == "main2.jpg" ? "" : "https://img.alicdn.com/imgextra/" + file;
}

TEST(SchemaFill, fillsThePropDocumentFromARow) {
    SchemaDocument document = parse(kPropDocument);
    const UploadRow row = packageRow();
    const SchemaFillResult result = fillSchemaDocument(
        document, {row, remoteAddress, "<p>描述<img src=\"https://img.alicdn.com/d.jpg\"></p>", true});
    // What goes to the platform, read back.
    const std::string filled = writeFilledDocument(document);
    const SchemaDocument written = parse(filled);

    EXPECT_EQ(value(written, "title"), utf8(u8"夏季新款 纯棉T恤"));
    EXPECT_EQ(rowValue(written, "sell_points", 0, "sell_point_0"), utf8(u8"透气舒适"));
    EXPECT_EQ(value(written, "price"), "99.00");
    EXPECT_EQ(value(written, "quantity"), "7");  // the SKUs' 3 + 4, not the row's 10
    EXPECT_EQ(value(written, "outer_id"), "A-100");
    EXPECT_EQ(value(written, "description"), utf8(u8"<p>描述<img src=\"https://img.alicdn.com/d.jpg\"></p>"));
    EXPECT_EQ(rowValue(written, "location", 0, "prov"), utf8(u8"浙江"));
    EXPECT_EQ(rowValue(written, "location", 0, "city"), utf8(u8"杭州"));
    EXPECT_EQ(value(written, "item_status"), "0");

    // Position order, the picture without address skipped, five at most.
    const std::vector<std::string> images = {"main0.jpg", "main1.jpg", "main3.jpg", "main4.jpg", "main5.jpg"};
    for (std::size_t i = 0; i < images.size(); ++i)
        EXPECT_EQ(rowValue(written, "item_images", 0, "item_image_" + std::to_string(i)),
                  "https://img.alicdn.com/imgextra/" + images[i]);
    EXPECT_TRUE(noteMentions(result, "主图3"));

    // Buyer pays: only the fee within 0.01-999.00, charged by the fees.
    EXPECT_EQ(value(written, "freight_payer"), "1");
    EXPECT_EQ(value(written, "freight_by_buyer"), "freight_details");
    EXPECT_EQ(rowValue(written, "freight", 0, "post_fee"), "6.00");
    EXPECT_EQ(rowValue(written, "freight", 0, "express_fee"), "<missing>");
    EXPECT_EQ(rowValue(written, "freight", 0, "ems_fee"), "<missing>");

    // The brand's vid is not offered: the alias as the custom value.
    EXPECT_EQ(value(written, "prop_20000"), "-1");
    EXPECT_EQ(value(written, "in_prop_20000"), utf8(u8"自家牌"));
    // Every offered vid of a multiCheck; the unknown one is a note.
    EXPECT_EQ(valueTexts(written.find("prop_20021")), (std::vector<std::string>{"105255", "28355"}));
    EXPECT_TRUE(noteMentions(result, "77777"));
    // The input property's text, not its vid.
    EXPECT_EQ(value(written, "prop_1632501"), "HH-2024");
    // A vid the field neither offers nor lets the seller enter, and a pid the category lacks.
    EXPECT_EQ(written.find("prop_122216"), nullptr);
    EXPECT_TRUE(noteMentions(result, "122216") || noteMentions(result, "风格"));
    EXPECT_TRUE(noteMentions(result, "88888"));
    // Sale properties go through the SKU table only: no note about them.
    EXPECT_FALSE(noteMentions(result, "20509"));

    ASSERT_EQ(written.find("sku")->rows.size(), 2u);
    EXPECT_EQ(rowValue(written, "sku", 0, "prop_1627207"), "28320");
    EXPECT_EQ(rowValue(written, "sku", 0, "prop_20509"), "28314");
    EXPECT_EQ(rowValue(written, "sku", 0, "sku_price"), "99.00");
    EXPECT_EQ(rowValue(written, "sku", 0, "sku_quantity"), "3");
    EXPECT_EQ(rowValue(written, "sku", 0, "sku_outerId"), "A-100-W");
    EXPECT_EQ(rowValue(written, "sku", 1, "prop_1627207"), "28341");
    EXPECT_EQ(rowValue(written, "sku", 1, "sku_price"), "109.00");
    EXPECT_NE(filled.find(R"(<field id="sku" name="SKU" type="multiComplex"><complex-values>)"),
              std::string::npos)
        << filled;

    ASSERT_EQ(written.find("prop_extend_1627207")->rows.size(), 2u);
    EXPECT_EQ(rowValue(written, "prop_extend_1627207", 0, "prop_1627207"), "28320");
    EXPECT_EQ(rowValue(written, "prop_extend_1627207", 0, "prop_image"),
              "https://img.alicdn.com/imgextra/white.jpg");
    EXPECT_EQ(rowValue(written, "prop_extend_1627207", 0, "alias_name"), "<missing>");
    EXPECT_EQ(rowValue(written, "prop_extend_1627207", 1, "prop_1627207"), "28341");
    EXPECT_EQ(rowValue(written, "prop_extend_1627207", 1, "alias_name"), utf8(u8"曜石黑"));

    EXPECT_TRUE(std::find(result.filledIds.begin(), result.filledIds.end(), "location/prov") !=
                result.filledIds.end());
    EXPECT_TRUE(std::find(result.filledIds.begin(), result.filledIds.end(), "sku") != result.filledIds.end());

    // What the row cannot fill is asked; the rest passes the check.
    EXPECT_EQ(questionPaths(document), (std::vector<std::string>{"prop_122216", "prop_13021751"}));
}

TEST(SchemaFill, answersFillOnlyTheFieldsTheRowLeftEmpty) {
    SchemaDocument document = parse(kPropDocument);
    const UploadRow row = packageRow();
    const std::map<std::string, std::vector<std::string>> answers = {
        {"prop_122216", {"2"}},          {"prop_13021751", {"5"}},
        {"title", {utf8(u8"别的标题")}},  // filled by the row: the answer does not replace it
        {"postage_id", {"123"}},         {"prop_99", {"1"}},  // not in this category's document
    };
    const SchemaFillResult result =
        fillSchemaDocument(document, {row, remoteAddress, "<p>d</p>", false, &answers});
    const SchemaDocument written = parse(writeFilledDocument(document));
    EXPECT_EQ(value(written, "prop_122216"), "2");
    EXPECT_EQ(value(written, "prop_13021751"), "5");
    EXPECT_EQ(value(written, "title"), utf8(u8"夏季新款 纯棉T恤"));
    // Answered, but disabled while the buyer is charged by the fees: not submitted.
    EXPECT_EQ(written.find("postage_id"), nullptr);
    EXPECT_EQ(value(written, "item_status"), "2");  // into the warehouse
    EXPECT_TRUE(questionPaths(document).empty());
    EXPECT_TRUE(checkSchemaDocument(document).empty());
    EXPECT_EQ(std::count(result.filledIds.begin(), result.filledIds.end(), "title"), 1);
}

TEST(SchemaFill, fillsTheCatPropDocumentInTheNewFlowsForms) {
    SchemaDocument document = parse(kCatPropDocument);
    UploadRow row = packageRow();
    row.skus.clear();
    row.props = "20000:-5;20021:105255;20021:28355";
    const SchemaFillResult result = fillSchemaDocument(document, {row, remoteAddress, "<p>d</p>", false});
    const std::string filled = writeFilledDocument(document);
    const SchemaDocument written = parse(filled);

    EXPECT_EQ(written.rootName, "itemSchema");
    EXPECT_EQ(value(written, "outerId"), "A-100");
    EXPECT_EQ(valueTexts(written.find("sell_points")), (std::vector<std::string>{utf8(u8"透气舒适")}));
    EXPECT_EQ(value(written, "descForPC"), "<p>d</p>");
    EXPECT_EQ(value(written, "item_status"), "B");  // the option that means 仓库中
    EXPECT_EQ(value(written, "freight_payer"), "buyer");
    EXPECT_EQ(value(written, "post_fee"), "6.00");
    EXPECT_EQ(written.find("ems_fee"), nullptr);
    EXPECT_EQ(value(written, "quantity"), "10");  // no SKUs: the row's quantity
    // The custom brand rides on the "-1" option as inputValue.
    EXPECT_NE(
        filled.find(utf8(
            u8R"(<field id="p-20000" name="品牌" type="singleCheck"><value inputValue="自家牌">-1</value></field>)")),
        std::string::npos)
        << filled;
    const SchemaField* material = written.find("catProp")->rows.at(0).find("p-20021");
    EXPECT_EQ(valueTexts(material), (std::vector<std::string>{"105255", "28355"}));
    EXPECT_EQ(rowValue(written, "catProp", 0, "p-1632501"), "HH-2024");
    EXPECT_EQ(questionPaths(document), (std::vector<std::string>{"catProp/p-13021751"}));

    // The question's path takes the answer.
    const std::map<std::string, std::vector<std::string>> answers = {{"catProp/p-13021751", {"6"}}};
    SchemaDocument again = parse(kCatPropDocument);
    fillSchemaDocument(again, {row, remoteAddress, "<p>d</p>", false, &answers});
    EXPECT_EQ(rowValue(again, "catProp", 0, "p-13021751"), "6");
    EXPECT_TRUE(questionPaths(again).empty());
    EXPECT_TRUE(result.notes.empty()) << result.notes.front();

    // A value the field offers wins over the seller's typed text for the same property.
    UploadRow both = row;
    both.inputPids = "20021";
    both.inputStr = "棉";
    SchemaDocument typed = parse(kCatPropDocument);
    fillSchemaDocument(typed, {both, remoteAddress, "<p>d</p>", false});
    EXPECT_EQ(valueTexts(typed.find("catProp")->rows.at(0).find("p-20021")),
              (std::vector<std::string>{"105255", "28355"}));
}

TEST(SchemaFill, freightAndQuantityFollowTheOldAddingRules) {
    struct Case {
        std::string payer, post, express, ems;
        std::string expectedPayer;  // the option value of kCatPropDocument
        std::vector<std::string> expectedFees;
    };
    const Case cases[] = {
        {"buyer", "6.00", "", "", "buyer", {"post_fee"}},
        {"buyer", "999.00", "0.01", "abc", "buyer", {"post_fee", "express_fee"}},
        {"buyer", "0", "0.00", "1000", "seller", {}},  // no fee the platform takes: free freight
        {"buyer", "", "", "", "seller", {}},
        {"seller", "6.00", "8", "9", "seller", {}},  // the seller pays: fees never go
    };
    for (const Case& c : cases) {
        SchemaDocument document = parse(kCatPropDocument);
        UploadRow row = packageRow();
        row.freightPayer = c.payer;
        row.postFee = c.post;
        row.expressFee = c.express;
        row.emsFee = c.ems;
        fillSchemaDocument(document, {row, remoteAddress, "", true});
        const SchemaDocument written = parse(writeFilledDocument(document));
        EXPECT_EQ(value(written, "freight_payer"), c.expectedPayer) << c.payer << " " << c.post;
        std::vector<std::string> fees;
        for (const char* id : {"post_fee", "express_fee", "ems_fee"})
            if (written.find(id)) fees.push_back(id);
        EXPECT_EQ(fees, c.expectedFees) << c.payer << " " << c.post;
    }

    struct QuantityCase {
        std::vector<std::string> skuQuantities;
        std::string expected;
    };
    const QuantityCase quantities[] = {
        {{}, "10"},
        {{"3", "4", "0"}, "7"},
        {{"3", "x"}, "10"},  // a quantity that is no whole number: the row's own, as before
    };
    for (const QuantityCase& q : quantities) {
        SchemaDocument document = parse(kPropDocument);
        UploadRow row = packageRow();
        row.skus.clear();
        for (const std::string& quantity : q.skuQuantities)
            row.skus.push_back({"99.00", quantity, "", "1627207:28320;20509:28314"});
        fillSchemaDocument(document, {row, remoteAddress, "", true});
        EXPECT_EQ(value(document, "quantity"), q.expected);
    }
}

TEST(SchemaFill, rowsTheDocumentCannotTakeAreNotes) {
    // A category without SKU table, a SKU sale value the table does not offer, a sale-property
    // picture without address.
    SchemaDocument withoutSku = parse(kCatPropDocument);
    const SchemaFillResult lost = fillSchemaDocument(withoutSku, {packageRow(), remoteAddress, "", true});
    EXPECT_TRUE(noteMentions(lost, "SKU")) << (lost.notes.empty() ? "" : lost.notes.front());

    SchemaDocument document = parse(kPropDocument);
    UploadRow row = packageRow();
    row.skus[1].properties = "1627207:-1001;20509:28314";
    row.propertyPictures[0].file = "main2.jpg";  // has no address
    const SchemaFillResult result = fillSchemaDocument(document, {row, remoteAddress, "", true});
    EXPECT_TRUE(noteMentions(result, "-1001"));
    EXPECT_TRUE(noteMentions(result, "1627207:28320"));
    EXPECT_EQ(rowValue(document, "sku", 1, "prop_1627207"), "<missing>");
    EXPECT_EQ(rowValue(document, "sku", 1, "prop_20509"), "28314");
    // The white colour has neither picture address nor alias: no row for it.
    ASSERT_EQ(document.find("prop_extend_1627207")->rows.size(), 1u);
    EXPECT_EQ(rowValue(document, "prop_extend_1627207", 0, "prop_1627207"), "28341");
}

}  // namespace
}  // namespace kopirel
