/*
 * Builds the rule document of one category as a tree of FieldSpec values, which the XML writer can
 * then walk. Small factories make rules, conditions and fields; categoryRuleDocument strings them
 * together, takes the part that differs per category from categoryProperties, and chooses ids and
 * nesting by form. propertyValues later searches such a document and categoryCurrentValues presets
 * a value for it, so the ids and prefixes must agree among all three. No state is kept between
 * calls: the brand lists depend on the shop count passed in, the rest on the catalog and the
 * literals here.
 */
#include "sim_rules.h"

#include "sim_catalog.h"

namespace kopirel::sim {
namespace {

// The one category in the new form (itemSchema, outerId, category properties in catProp/p-<PID>).
constexpr const char* kNewFormCid = "50013126";
// The category whose brand values come through props.get.
constexpr const char* kAsyncBrandCid = "50012451";
// The category with required properties no package fills.
constexpr const char* kFoodLicenceCid = "50012959";

Rule rule(std::string name, std::string value, std::string exProperty = {}, std::string unit = {}) {
    return Rule{std::move(name), std::move(value), std::move(exProperty), std::move(unit), std::nullopt};
}

Rule required() {
    return rule("requiredRule", "true");
}

// Hangs a condition on a copy of the rule, so that it counts only while the group holds. A
// disableRule left without one switches its field off for good.
Rule dependent(Rule base, DependGroup group) {
    base.depend = std::move(group);
    return base;
}

// The arguments run field, symbol, value, but DependExpress is filled as field, value, symbol;
// swapping two of the strings would still compile. With a single expression the group's operator
// makes no difference.
DependGroup when(const std::string& fieldId, const std::string& symbol, const std::string& value) {
    DependGroup group;
    group.expresses.push_back({fieldId, value, symbol});
    return group;
}

FieldSpec field(std::string id, std::string name, std::string type, std::vector<Rule> rules = {},
                std::vector<Option> options = {}) {
    FieldSpec spec;
    spec.id = std::move(id);
    spec.name = std::move(name);
    spec.type = std::move(type);
    spec.rules = std::move(rules);
    spec.options = std::move(options);
    return spec;
}

FieldSpec withDefault(FieldSpec spec, std::string value) {
    spec.defaults.push_back(std::move(value));
    return spec;
}

FieldSpec complex(std::string id, std::string name, std::string type, std::vector<Rule> rules,
                  std::vector<FieldSpec> children) {
    FieldSpec spec = field(std::move(id), std::move(name), std::move(type), std::move(rules));
    spec.fields = std::move(children);
    return spec;
}

std::vector<Option> optionsOf(const ValueList& values) {
    std::vector<Option> options;
    for (const auto& [vid, name] : values) options.push_back({vid, name});
    return options;
}

// Appends "-1", the choice for a brand outside the list, after the shops' brands. The condition on
// in_prop_20000 tests for exactly this value, so the two must change together.
std::vector<Option> brandOptions(int shops) {
    std::vector<Option> options = optionsOf(catalogBrands(shops));
    options.push_back({"-1", "其它"});
    return options;
}

// The minimum's kind says whether the limit itself is allowed: "0.01" with "include" and "0" with
// "not include" both make 0.01 the lowest amount, as two decimals are the finest step. The maximum
// is exclusive, so 99999999.99 is the highest that fits.
std::vector<Rule> moneyRules(bool requiredField, const char* minimum, const char* minimumKind) {
    std::vector<Rule> rules;
    if (requiredField) rules.push_back(required());
    rules.push_back(rule("valueTypeRule", "decimal"));
    rules.push_back(rule("minValueRule", minimum, minimumKind));
    rules.push_back(rule("maxValueRule", "100000000", "not include"));
    rules.push_back(rule("maxDecimalDigitsRule", "2"));
    return rules;
}

std::vector<Rule> feeRules() {
    return {rule("valueTypeRule", "decimal"), rule("minValueRule", "0.01", "include"),
            rule("maxValueRule", "999", "include"), rule("maxDecimalDigitsRule", "2")};
}

// Whole numbers from 0 to 999999, as the upper limit is exclusive. The pattern refuses signs and
// decimal points but matches empty text, so it takes the required rule to demand a value.
std::vector<Rule> quantityRules(bool requiredField) {
    std::vector<Rule> rules;
    if (requiredField) rules.push_back(required());
    rules.push_back(rule("valueTypeRule", "integer"));
    rules.push_back(rule("regexRule", "^[0-9]*$"));
    rules.push_back(rule("minValueRule", "0", "include"));
    rules.push_back(rule("maxValueRule", "1000000", "not include"));
    return rules;
}

// The category's own properties (pid without prefix), in the old form's top-level fields or the new
// form's catProp children.
std::vector<FieldSpec> categoryProperties(const CategoryInfo& category, const std::string& prefix) {
    std::vector<FieldSpec> out;
    auto id = [&](const char* pid) { return prefix + pid; };
    const std::string& cid = category.cid;
    if (cid == "50000436") {
        out.push_back(field(id("20663"), "领型", "singleCheck", {},
                            {{"29541", "圆领"}, {"29542", "V领"}, {"29543", "POLO领"}}));
    } else if (cid == "50010850") {
        out.push_back(field(id("122216507"), "裙长", "singleCheck", {},
                            {{"3226292", "短裙"}, {"3226293", "中长裙"}, {"3226294", "长裙"}}));
        out.push_back(field(id("20603"), "材质", "multiCheck", {rule("maxInputNumRule", "2")},
                            {{"3267001", "棉"}, {"3267002", "涤纶"}, {"3267003", "真丝"}}));
    } else if (cid == "50010167") {
        out.push_back(field(id("20551"), "腰型", "singleCheck", {},
                            {{"3267101", "高腰"}, {"3267102", "中腰"}, {"3267103", "低腰"}}));
    } else if (cid == "50012019") {
        out.push_back(field(id("20603"), "材质", "multiCheck", {},
                            {{"3267201", "尼龙"}, {"3267202", "帆布"}, {"3267203", "牛皮"}}));
        out.push_back(field(id("122276315"), "容量", "input",
                            {rule("valueTypeRule", "decimal"), rule("tipRule", "单位：升")}));
    } else if (cid == kAsyncBrandCid) {
        out.push_back(field(id("1627767"), "容量", "input",
                            {rule("valueTypeRule", "integer"), rule("minValueRule", "1", "include"),
                             rule("maxValueRule", "5000", "include"), rule("tipRule", "单位：毫升")}));
    } else if (cid == "50016225") {
        out.push_back(field(id("20413"), "产地", "input", {rule("maxLengthRule", "30", "", "character")}));
    } else if (cid == "50012906") {
        out.push_back(field(id("20608"), "鞋面材质", "singleCheck", {},
                            {{"3267301", "帆布"}, {"3267302", "PU"}, {"3267303", "真皮"}}));
    } else if (cid == "50010410") {
        // A multiCheck that takes a custom value: "-1" and its companion.
        out.push_back(field(id("20603"), "材质", "multiCheck", {},
                            {{"3267401", "羊毛"}, {"3267402", "羊绒"}, {"3267403", "混纺"}, {"-1", "其它"}}));
        // With the prefix prop_ the id becomes in_prop_20603. On a multiCheck "not contains"
        // compares whole ticked values: 3267401 together with -1 opens the field, while 3267401
        // alone, or no choice, keeps it disabled.
        out.push_back(
            field("in_" + id("20603"), "材质（其它）", "input",
                  {dependent(rule("disableRule", "true"), when(id("20603"), "not contains", "-1"))}));
    } else if (cid == kFoodLicenceCid) {
        // The pattern wants SC and exactly 14 digits, as the tip's example has. The backslash is
        // doubled for the C++ literal; the document carries a single one.
        out.push_back(field(id("122216547"), "生产许可证编号", "input",
                            {required(), rule("regexRule", "^SC\\d{14}$"),
                             rule("tipRule", "请填写食品生产许可证编号，如SC10633010000001")}));
        out.push_back(field(id("21541"), "保质期", "singleCheck", {required()},
                            {{"3267501", "3个月"},
                             {"3267502", "6个月"},
                             {"3267503", "12个月"},
                             {"3267504", "18个月"},
                             {"3267505", "24个月"}}));
        out.push_back(field(id("20413"), "产地", "input", {rule("maxLengthRule", "30", "", "character")}));
    } else if (cid == kNewFormCid) {
        // categoryCurrentValues presets 3266791 for this property, so the pid and that option must
        // stay in step with it.
        out.push_back(field(id("122216588"), "茶种类", "singleCheck", {required()},
                            {{"3266791", "绿茶"}, {"3266792", "红茶"}, {"3266793", "乌龙茶"}}));
        out.push_back(field(id("20413"), "产地", "input", {rule("maxLengthRule", "30", "", "character")}));
    }
    return out;
}

}  // namespace

// Fields are added in the order they should come out, because the writer walks the list from front
// to back. The sales rows near the end repeat the colour and size choices offered earlier.
std::optional<RuleDocument> categoryRuleDocument(const std::string& cid, int shops) {
    const CategoryInfo* category = catalogCategory(cid);
    if (!category) return std::nullopt;
    const bool newForm = cid == kNewFormCid;
    // Property ids: prop_<PID> at the top level in the old form, p-<PID> inside catProp in the new.
    const std::string prefix = newForm ? "p-" : "prop_";
    RuleDocument document;
    document.root = newForm ? "itemSchema" : "itemRule";
    std::vector<FieldSpec>& f = document.fields;

    // The tip's 30 characters and the limit of 60 agree at two bytes per Chinese character, as in
    // GBK. In UTF-8 the same title would take 90 bytes, so a plain string size is the wrong
    // measure.
    f.push_back(field("title", "宝贝标题", "input",
                      {required(), rule("valueTypeRule", "text"), rule("maxLengthRule", "60", "", "byte"),
                       rule("minLengthRule", "1", "", "byte"),
                       rule("tipRule", "标题最多30个汉字（60个字节），请勿使用半角尖括号")}));
    f.push_back(withDefault(
        field("item_type", "发布类型", "singleCheck", {required()}, {{"b", "一口价"}, {"a", "拍卖"}}), "b"));
    f.push_back(withDefault(field("stuff_status", "宝贝类型", "singleCheck", {required()},
                                  {{"5", "全新"}, {"6", "二手"}, {"7", "闲置"}}),
                            "5"));
    std::vector<Rule> priceRules = moneyRules(true, "0.01", "include");
    // The value is a sentence, not a limit to parse: the price must lie between the lowest and
    // highest price in the sales property table. Code that applies it has to know the rule by
    // name.
    priceRules.push_back(rule("775943418_2", "商品价格必须在销售属性表中所填最高与最低价格范围区间内"));
    f.push_back(field("price", "一口价", "input", priceRules));
    f.push_back(field("quantity", "宝贝数量", "input", quantityRules(true)));
    f.push_back(field(newForm ? "outerId" : "outer_id", "商家编码", "input",
                      {rule("maxLengthRule", "64", "", "byte")}));
    if (!newForm) {
        std::vector<FieldSpec> points;
        for (int n = 0; n < 5; ++n)
            points.push_back(field("sell_point_" + std::to_string(n), "卖点" + std::to_string(n + 1), "input",
                                   {rule("maxLengthRule", "150", "", "byte")}));
        f.push_back(complex("sell_points", "宝贝卖点", "complex", {}, points));
    }
    std::vector<FieldSpec> images;
    for (int n = 0; n < 5; ++n) {
        std::vector<Rule> rules{rule("valueTypeRule", "url")};
        if (n == 0) rules.insert(rules.begin(), required());
        images.push_back(
            field("item_image_" + std::to_string(n), "主图" + std::to_string(n + 1), "input", rules));
    }
    f.push_back(complex("item_images", "宝贝主图", "complex", {required()}, images));
    f.push_back(
        field("description", "宝贝描述", "input",
              {required(), rule("valueTypeRule", "html"), rule("maxLengthRule", "25000", "", "character")}));
    f.push_back(complex(
        "location", "所在地", "complex", {required()},
        {field("prov", "省份", "input", {required()}), field("city", "城市", "input", {required()})}));
    f.push_back(withDefault(field("item_status", "上架状态", "singleCheck", {required()},
                                  {{"0", "出售中"}, {"1", "定时上架"}, {"2", "仓库中"}}),
                            "0"));
    // The two conditions are opposites, so the time is mandatory for status 1 and disabled for 0
    // and 2. A missing status compares as empty text, which also differs from "1", so the field is
    // then disabled.
    f.push_back(field("start_time", "上架时间", "input",
                      {rule("valueTypeRule", "time"),
                       dependent(rule("disableRule", "true"), when("item_status", "!=", "1")),
                       dependent(required(), when("item_status", "==", "1"))}));
    f.push_back(withDefault(field("freight_payer", "运费承担方式", "singleCheck", {},
                                  {{"2", "卖家承担运费"}, {"1", "买家承担运费"}}),
                            "2"));
    f.push_back(complex(
        "freight", "运费", "complex",
        {dependent(rule("disableRule", "true"), when("freight_payer", "==", "2"))},
        {field("post_fee", "平邮", "input", feeRules()), field("express_fee", "快递", "input", feeRules()),
         field("ems_fee", "EMS", "input", feeRules())}));
    // A template id is pointless when the seller pays, or for an empty item in the warehouse.
    DependGroup noTemplate = when("freight_payer", "==", "2");
    // With "or" either side is enough. Payer 2 disables the template by itself; payer 1 with
    // status 2 and quantity 0 does so through the nested group. Payer 1 with status 0 and quantity
    // 5 meets none of the conditions, so the template stays usable.
    noTemplate.op = "or";
    DependGroup emptyStock = when("item_status", "==", "2");
    // Field, value, symbol is the order here. The comparison is numeric, so a blank or unreadable
    // quantity fails it instead of counting as 0.
    emptyStock.expresses.push_back({"quantity", "0", "<="});
    noTemplate.groups.push_back(emptyStock);
    f.push_back(field("postage_id", "运费模板", "input",
                      {rule("valueTypeRule", "long"), dependent(rule("disableRule", "true"), noTemplate)}));

    const ValueList& colours = catalogColours();
    const std::vector<FieldSpec> properties = categoryProperties(*category, prefix);
    if (newForm) {
        std::vector<FieldSpec> catProp{
            field("p-20000", "品牌", "singleCheck", {required()}, brandOptions(shops)),
            field("p-1627207", "颜色分类", "multiCheck", {}, optionsOf(colours))};
        catProp.insert(catProp.end(), properties.begin(), properties.end());
        f.push_back(complex("catProp", "类目属性", "complex", {}, catProp));
    } else {
        // disableRule carries no condition here, so effectiveValues drops a submitted value
        // whatever the other fields say.
        f.push_back(field("service_version", "服务版本", "input",
                          {rule("readOnlyRule", "true"), rule("disableRule", "true")}));
        // In this category the brand field has no options of its own; asyncQueryRule marks that,
        // and propertyValues supplies the list on request.
        if (cid == kAsyncBrandCid) {
            f.push_back(
                field("prop_20000", "品牌", "singleCheck", {required(), rule("asyncQueryRule", "true")}));
        } else {
            f.push_back(field("prop_20000", "品牌", "singleCheck", {required()}, brandOptions(shops)));
        }
        f.push_back(field("in_prop_20000", "品牌（其它）", "input",
                          {dependent(rule("disableRule", "true"), when("prop_20000", "!=", "-1")),
                           rule("maxLengthRule", "60", "", "byte")}));
        f.push_back(field("prop_1627207", "颜色分类", "multiCheck", {}, optionsOf(colours)));
        if (category->sized)
            f.push_back(field("prop_20509", "尺码", "multiCheck", {}, optionsOf(catalogSizes())));
        f.insert(f.end(), properties.begin(), properties.end());
    }

    // Colour is a multiCheck on the item and a singleCheck here: the item lists its colours, and
    // one sales row stands for one of them.
    std::vector<FieldSpec> skuFields{
        field(prefix + "1627207", "颜色分类", "singleCheck", {required()}, optionsOf(colours))};
    // Must match the condition for the item's own size field, which exists in the old form alone.
    // A size column in the new form would have no property to refer to.
    if (category->sized && !newForm)
        skuFields.push_back(
            field("prop_20509", "尺码", "singleCheck", {required()}, optionsOf(catalogSizes())));
    skuFields.push_back(field("sku_price", "价格", "input", moneyRules(true, "0", "not include")));
    skuFields.push_back(field("sku_quantity", "数量", "input", quantityRules(true)));
    skuFields.push_back(field("sku_outerId", "商家编码", "input", {rule("maxLengthRule", "64", "", "byte")}));
    f.push_back(complex("sku", "销售规格", "multiComplex", {rule("775943417_1", "SKU与类目销售属性必须匹配")},
                        skuFields));
    // The outer id keeps prop_ in both forms, while the colour inside follows the prefix and
    // becomes p-1627207 in the new one.
    f.push_back(
        complex("prop_extend_1627207", "颜色分类扩展", "multiComplex", {},
                {field(prefix + "1627207", "颜色分类", "singleCheck", {required()}, optionsOf(colours)),
                 field("alias_name", "别名", "input", {rule("maxLengthRule", "60", "", "byte")}),
                 field("prop_image", "图片", "input", {rule("valueTypeRule", "url")})}));
    return document;
}

FilledRow categoryCurrentValues(const std::string& cid) {
    FilledRow current;
    if (cid != kNewFormCid) return current;
    FilledField& catProp = current.fields["catProp"];
    // lookUpValue descends into a field only when its type is complex, so values that were not
    // read from XML need the type set by hand.
    catProp.type = "complex";
    FilledField& kind = catProp.rows.emplace_back().fields["p-122216588"];
    kind.type = "singleCheck";
    kind.values.push_back({"3266791", std::nullopt});
    return current;
}

std::optional<FieldSpec> propertyValues(const RuleDocument& document, const std::string& propertyId,
                                        int shops) {
    std::string pid = propertyId;
    // Reduces the id to the bare pid, so the caller need not know the form: p-20000 also finds
    // prop_20000 in an old-form document.
    for (const char* prefix : {"prop_", "p-"}) {
        if (pid.rfind(prefix, 0) == 0) pid = pid.substr(std::string(prefix).size());
    }
    const FieldSpec* found = nullptr;
    for (const FieldSpec& spec : document.fields) {
        if (spec.id == "prop_" + pid) found = &spec;
        // A top-level match wins whatever the order of the fields: the line above overwrites an
        // earlier hit, while this one keeps it. found points into document, but the result is a
        // copy.
        if (spec.id == "catProp") found = found ? found : spec.subField("p-" + pid);
    }
    // A text input such as 20413 is found but has no list to choose from, so it gives nullopt just
    // like an unknown pid.
    if (!found || (found->type != "singleCheck" && found->type != "multiCheck")) return std::nullopt;
    FieldSpec values = field(found->id, found->name, found->type, {}, found->options);
    if (found->rule("asyncQueryRule")) values.options = brandOptions(shops);
    return values;
}

}  // namespace kopirel::sim
