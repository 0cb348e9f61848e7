// The platform's check of a submitted item document against its category's rule document.

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <set>

#include "sim_schema.h"

namespace kopirel::sim {
namespace {

// Wraps the failure as an optional so that a check can return it directly; nullopt is what the
// checks here return when they find no fault.
std::optional<CheckFailure> failure(const std::string& field, const std::string& subMsg, const char* kind) {
    return CheckFailure{field, subMsg, kind};
}

// The message uses the field's name and falls back to its id. checkValues also calls this with a
// copied spec, to report a missing custom-text companion.
std::optional<CheckFailure> missingField(const FieldSpec& spec) {
    return failure(spec.id, "类目必选属性未填写：" + (spec.name.empty() ? spec.id : spec.name), "required");
}

std::optional<CheckFailure> notAnOption(const FieldSpec& spec) {
    return failure(spec.id, "属性值不允许自定义，请确认该属性是否配置正确！", "option");
}

// A rule counts when it is present, its value is exactly "true" and its depend-group, if it has
// one, holds. The group is judged on the top-level values even for a rule of a sub-field, which is
// why `top` is handed down unchanged through checkRow.
bool ruleHolds(const Rule* rule, const FilledRow& top) {
    return rule && rule->value == "true" && (!rule->depend || dependHolds(*rule->depend, top));
}

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx): "中a" is the four bytes E4 B8
// AD 61 and counts as 2.
std::size_t characterCount(const std::string& utf8) {
    std::size_t count = 0;
    for (unsigned char c : utf8) count += (c & 0xC0) != 0x80;
    return count;
}

// The checker's patterns are made, and used once, while the program starts, before the server's
// threads: the standard library fills its locale caches at a pattern's first use, which must not
// happen on two request threads at once.
const std::regex kDecimal("^-?[0-9]+(\\.[0-9]+)?$");
const std::regex kInteger("^-?[0-9]+$");
const std::regex kTime("^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}$");
const std::regex kDate("^[0-9]{4}-[0-9]{2}-[0-9]{2}$");
// Group 1 is the address. The whitespace required before src keeps an attribute such as data-src
// from matching.
const std::regex kImage("<img[^>]*?\\ssrc\\s*=\\s*[\"']([^\"']*)[\"']", std::regex::icase);
// Must stay below the patterns it uses: objects of one source file are initialised in the order of
// their definition.
const bool kPatternsUsed = std::regex_match("1", kDecimal) && std::regex_search("<IMG src='a'>", kImage) &&
                           std::regex_search("SC1", std::regex("^SC\\d+$"));

// The pattern must accept the whole text before strtod sees it, so "1e3", "+5" and " 5", which
// strtod alone would read, are refused. `value` is left untouched on false.
bool readNumber(const std::string& text, double& value) {
    if (!std::regex_match(text, kDecimal)) return false;
    value = std::strtod(text.c_str(), nullptr);
    return true;
}

// A type not listed here passes with any text. The 19 for integers includes a minus sign, so a
// negative number has at most 18 digits.
bool hasValueType(const std::string& type, const std::string& text) {
    double ignored = 0;
    if (type == "decimal") return readNumber(text, ignored);
    if (type == "integer" || type == "long") return std::regex_match(text, kInteger) && text.size() <= 19;
    if (type == "url") return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0;
    if (type == "time") return std::regex_match(text, kTime);
    if (type == "date") return std::regex_match(text, kDate);
    return true;  // text, textarea, html
}

// Words the types that hasValueType can refuse. A type added there needs its wording here too, or
// its message ends with the general word for text.
const char* valueTypeText(const std::string& type) {
    if (type == "decimal") return "数字";
    if (type == "integer" || type == "long") return "整数";
    if (type == "url") return "网址";
    if (type == "time") return "时间（yyyy-MM-dd HH:mm:ss）";
    if (type == "date") return "日期（yyyy-MM-dd）";
    return "文本";
}

// The rules of one input value: type, length, range, decimals and pattern.
std::optional<CheckFailure> checkText(const FieldSpec& spec, const std::string& text) {
    // The rules below are tried in a fixed order and the first one broken is reported, so their
    // order decides which message a text with several faults gets.
    const std::string name = spec.name.empty() ? spec.id : spec.name;
    if (const Rule* r = spec.rule("valueTypeRule"); r && !hasValueType(r->value, text))
        return failure(spec.id, name + "必须是" + valueTypeText(r->value), "value");
    for (const char* ruleName : {"maxLengthRule", "minLengthRule"}) {
        const Rule* r = spec.rule(ruleName);
        if (!r) continue;
        // Any unit other than "byte" counts characters: "中a" has length 3 in bytes and 2 in
        // characters.
        const bool bytes = r->unit == "byte";
        const std::size_t length = bytes ? gbkByteLength(text) : characterCount(text);
        const std::size_t limit = std::strtoull(r->value.c_str(), nullptr, 10);
        // The second letter tells the two rule names apart: 'a' in maxLengthRule, 'i' in
        // minLengthRule. The value rules below use the same test.
        const bool max = ruleName[1] == 'a';
        if (max ? length > limit : length < limit) {
            return failure(spec.id,
                           name + "长度" + (max ? "不能超过" : "不能少于") + r->value +
                               (bytes ? "个字节（一个汉字为两个字节）" : "个字"),
                           "value");
        }
    }
    for (const char* ruleName : {"minValueRule", "maxValueRule"}) {
        const Rule* r = spec.rule(ruleName);
        double value = 0;
        double limit = 0;
        // A limit that is not a plain decimal number makes the rule count for nothing.
        if (!r || !readNumber(r->value, limit)) continue;
        const bool max = ruleName[1] == 'a';
        const bool include = r->exProperty != "not include";
        // A text that is no number fails the range too, even without a valueTypeRule. With a
        // maximum of 100 and "not include", 100 fails and 99.99 passes; with any other exProperty
        // 100 passes as well.
        const bool within = readNumber(text, value) && (max ? (include ? value <= limit : value < limit)
                                                            : (include ? value >= limit : value > limit));
        if (!within) {
            return failure(spec.id,
                           name + "必须" + (max ? "小于" : "大于") + (include ? "等于" : "") + r->value,
                           "value");
        }
    }
    if (const Rule* r = spec.rule("maxDecimalDigitsRule")) {
        const std::size_t dot = text.find('.');
        // "12.345" has 6 characters and its dot at index 2, so 6 - 2 - 1 = 3 decimals, one too
        // many for a limit of 2.
        if (dot != std::string::npos && text.size() - dot - 1 > std::strtoull(r->value.c_str(), nullptr, 10))
            return failure(spec.id, name + "最多" + r->value + "位小数", "value");
    }
    if (const Rule* r = spec.rule("regexRule")) {
        bool matches = false;
        try {
            // A search, not a full match: a pattern without ^ and $ accepts a text that merely
            // contains a match.
            matches = std::regex_search(text, std::regex(r->value));
        } catch (const std::regex_error&) {
            matches = true;  // a pattern this reader does not know is not held against the seller
        }
        if (!matches) {
            const Rule* tip = spec.rule("tipRule");
            return failure(spec.id, tip ? tip->value : name + "格式不正确", "value");
        }
    }
    return std::nullopt;
}

// The fields whose whole value is one picture address; a description is handled apart, as it holds
// addresses inside its markup.
bool isPictureField(const std::string& id) {
    return id.rfind("item_image_", 0) == 0 || id == "prop_image";
}

std::optional<CheckFailure> checkPictures(const FieldSpec& spec, const std::string& text,
                                          const CheckContext& context) {
    static const char* kWrongPicture = "您只能使用审核通过的淘宝图片空间的图片";
    // Without the callback there is no picture space to ask, so pictures are not checked.
    if (!context.pictureKnown) return std::nullopt;
    if (isPictureField(spec.id) && !context.pictureKnown(text))
        return failure(spec.id, kWrongPicture, "picture");
    if (spec.id == "description") {
        // One unknown address is enough to refuse the description. The address is passed as it
        // stands between the quotes, with no entity decoding.
        for (std::sregex_iterator at(text.begin(), text.end(), kImage), end; at != end; ++at) {
            if (!context.pictureKnown((*at)[1].str())) return failure(spec.id, kWrongPicture, "picture");
        }
    }
    return std::nullopt;
}

std::optional<CheckFailure> checkField(const FieldSpec& spec, const FilledField* value, const FilledRow& top,
                                       const CheckContext& context);

std::optional<CheckFailure> checkRow(const FieldSpec& spec, const FilledRow& row, const FilledRow& top,
                                     const CheckContext& context) {
    // Walks the sub-fields of the rules, not those of the row: one the row lacks arrives as
    // nullptr, so its requiredRule is still judged, and one the rules lack is passed over.
    for (const FieldSpec& sub : spec.fields) {
        if (auto fault = checkField(sub, row.find(sub.id), top, context)) return fault;
    }
    return std::nullopt;
}

// The values of an input or check field.
std::optional<CheckFailure> checkValues(const FieldSpec& spec, const FilledField& value, const FilledRow& top,
                                        const CheckContext& context) {
    const bool check = spec.type == "singleCheck" || spec.type == "multiCheck";
    std::vector<Option> options = spec.options;
    // The fetched options replace the field's own list rather than add to it.
    if (check && spec.rule("asyncQueryRule") && context.asyncOptions) options = context.asyncOptions(spec);
    auto offered = [&](const std::string& text) {
        for (const Option& o : options) {
            if (o.value == text) return true;
        }
        return false;
    };
    // An option with the value "-1" marks a field that takes custom text.
    bool takesCustom = false;
    for (const Option& o : options) takesCustom = takesCustom || o.value == "-1";
    std::size_t count = 0;
    for (const FilledValue& v : value.values) {
        // An empty value is not counted, but one that carries an inputValue is, even when that is
        // empty.
        if (v.text.empty() && !v.inputValue) continue;
        ++count;
        if (v.inputValue && !takesCustom) return notAnOption(spec);
        if (check && !offered(v.text)) return notAnOption(spec);
        if (v.text == "-1" && takesCustom) {
            // The custom text: in the value's inputValue, or in the companion in_<id>.
            if (v.inputValue && !v.inputValue->empty()) continue;
            const FilledField* companion = lookUpValue(top, "in_" + spec.id);
            if (!companion || !companion->filled()) {
                // The fault is reported under the companion's id, since that is the field to fill
                // in: for a field prop_1 it is in_prop_1.
                FieldSpec named = spec;
                named.id = "in_" + spec.id;
                named.name = spec.name + "（其它）";
                return missingField(named);
            }
            continue;
        }
        // A check field's value has already been found among the options, so the text and picture
        // rules are for input fields.
        if (!check) {
            if (auto fault = checkText(spec, v.text)) return fault;
            if (auto fault = checkPictures(spec, v.text, context)) return fault;
        }
    }
    if (count > 1 && !spec.multiValued())
        return failure(spec.id, (spec.name.empty() ? spec.id : spec.name) + "只能有一个值", "value");
    if (const Rule* r = spec.rule("maxInputNumRule");
        r && count > std::strtoull(r->value.c_str(), nullptr, 10))
        return failure(spec.id, spec.name + "最多选择" + r->value + "项", "value");
    return std::nullopt;
}

std::optional<CheckFailure> checkField(const FieldSpec& spec, const FilledField* value, const FilledRow& top,
                                       const CheckContext& context) {
    // An empty field is judged by its requiredRule alone; a minimum length or value matters only
    // once something is filled in.
    if (!value || !value->filled()) {
        if (ruleHolds(spec.rule("requiredRule"), top)) return missingField(spec);
        return std::nullopt;
    }
    if (spec.type == "complex") return checkRow(spec, value->rows.front(), top, context);
    if (spec.type == "multiComplex") {
        for (const FilledRow& row : value->rows) {
            if (auto fault = checkRow(spec, row, top, context)) return fault;
        }
        return std::nullopt;
    }
    if (spec.type == "label") return std::nullopt;
    return checkValues(spec, *value, top, context);
}

bool isSaleProperty(const std::string& id) {
    return id.rfind("prop_", 0) == 0 || id.rfind("p-", 0) == 0;
}

}  // namespace

std::optional<CheckFailure> checkFields(const RuleDocument& rules, const FilledRow& values,
                                        const CheckContext& context) {
    for (const FieldSpec& spec : rules.fields) {
        const FilledField* value = values.find(spec.id);
        // The fields outside `only` are skipped here but stay in `values`, so that depend-groups
        // and companions can still refer to them.
        if (!context.only.empty() && !context.only.count(spec.id)) continue;
        if (auto fault = checkField(spec, value, values, context)) return fault;
    }
    return std::nullopt;
}

// Compares the SKU rows with one another and with the item's own fields in one pass, then checks
// the totals. Without a sku field or rows there is nothing to compare, and quantity and price go
// unchecked here.
std::optional<CheckFailure> checkItemRules(const RuleDocument& rules, const FilledRow& values) {
    const FieldSpec* skuSpec = rules.find("sku");
    const FilledField* sku = values.find("sku");
    if (!skuSpec || !sku || sku->rows.empty()) return std::nullopt;
    std::set<std::string> seen;
    long long total = 0;
    double lowest = 0;
    double highest = 0;
    bool anyPrice = false;
    for (const FilledRow& row : sku->rows) {
        std::string key;
        for (const FieldSpec& sub : skuSpec->fields) {
            if (!isSaleProperty(sub.id)) continue;
            // The key lists the sale properties in the order of the rules, empty ones included,
            // such as "prop_1:a;prop_2:;". Two rows with the same key are the same SKU.
            key += sub.id + ":" + row.text(sub.id) + ";";
            // A SKU's sale-property value must be one the item's own sale-property field holds.
            const FilledField* chosen = values.find(sub.id);
            if (!row.text(sub.id).empty() && chosen) {
                const std::vector<std::string> held = chosen->texts();
                if (std::find(held.begin(), held.end(), row.text(sub.id)) == held.end())
                    return failure("sku", "SKU与类目销售属性必须匹配", "sku");
            }
        }
        if (!seen.insert(key).second) return failure("sku", "宝贝销售属性出错（重复）", "sku");
        // A missing or unreadable quantity adds 0.
        total += std::strtoll(row.text("sku_quantity").c_str(), nullptr, 10);
        double price = 0;
        if (readNumber(row.text("sku_price"), price)) {
            // The first readable price sets both bounds; starting from 0 instead would leave the
            // lowest price at 0.
            lowest = anyPrice ? std::min(lowest, price) : price;
            highest = anyPrice ? std::max(highest, price) : price;
            anyPrice = true;
        }
    }
    const std::string quantity = values.text("quantity");
    // Compared as text: for a total of 10, "10" passes while "010" and an empty quantity do not.
    if (quantity != std::to_string(total))
        return failure("quantity",
                       "宝贝数量必须等于销售属性表中所填数量之和（" + std::to_string(total) + "）", "sku");
    double price = 0;
    // The small margin absorbs rounding of the doubles. With rows at 10 and 12.5, a price of 11
    // passes and 13 fails. When no row has a readable price, the item's price is not compared.
    if (anyPrice &&
        (!readNumber(values.text("price"), price) || price < lowest - 1e-9 || price > highest + 1e-9))
        return failure("price", "商品价格必须在销售属性表中所填最高与最低价格范围区间内", "sku");
    return std::nullopt;
}

}  // namespace kopirel::sim
