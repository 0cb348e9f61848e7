#pragma once

// The item documents of the platform's schema publishing methods, on the platform's side: the rule
// document it writes for a category (fields with their rules, options, sub-fields and defaults),
// the filled document a seller submits (the same fields with their values only), and the
// platform's own check of a filled document against the rules. Texts are UTF-8, as in the
// documents.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kopirel::sim {

// <depend-express fieldId value symbol/>; symbol is ==, !=, >, <, >=, <=, contains,
// "not contains" or "is null".
struct DependExpress {
    std::string fieldId;
    std::string value;
    std::string symbol = "==";
};

// <depend-group operator="and|or">: expressions and nested groups joined by the operator.
struct DependGroup {
    std::string op = "and";
    std::vector<DependExpress> expresses;
    std::vector<DependGroup> groups;
};

struct Rule {
    std::string name;
    std::string value;
    std::string exProperty;  // "include" or "not include" (value rules), "" otherwise
    std::string unit;        // "byte" or "character" (length rules)
    std::optional<DependGroup> depend;
};

struct Option {
    std::string value;
    std::string displayName;
};

struct FieldSpec {
    std::string id;
    std::string name;
    std::string type;  // input, multiInput, singleCheck, multiCheck, complex, multiComplex, label
    std::vector<Rule> rules;
    std::vector<Option> options;
    std::vector<FieldSpec> fields;  // complex, multiComplex: the sub-fields
    std::vector<std::string> defaults;

    const Rule* rule(std::string_view ruleName) const;
    const FieldSpec* subField(std::string_view subId) const;
    bool multiValued() const { return type == "multiInput" || type == "multiCheck"; }
    bool hasOption(std::string_view value) const;
};

struct RuleDocument {
    std::string root = "itemRule";
    std::vector<FieldSpec> fields;

    const FieldSpec* find(std::string_view id) const;
};

// ---- Filled documents

struct FilledValue {
    std::string text;
    std::optional<std::string> inputValue;  // <value inputValue="...">: custom text
};

struct FilledRow;

struct FilledField {
    std::string name;
    std::string type;
    std::vector<FilledValue> values;
    std::vector<FilledRow> rows;  // complex: at most one; multiComplex: one per row

    // Some value or inputValue is not empty, or some row field has one.
    bool filled() const;
    // The value texts that are not empty.
    std::vector<std::string> texts() const;
    std::string first() const;
};

// The fields of a document's root, or of one complex value or row, by id.
struct FilledRow {
    std::map<std::string, FilledField> fields;

    const FilledField* find(std::string_view id) const;
    // The first value text of `id`, "" when it has none.
    std::string text(std::string_view id) const;
};

// The rule document's XML (no declaration). With `values`, every top-level field that has one in
// it carries it as the platform writes current values (input: <value>, multi: <values>, complex:
// <complex-value> in an itemSchema document, <complex-values> otherwise; multiComplex rows as
// <complex-values>, inside which an itemSchema document puts one <complex-value> per row).
std::string writeRuleDocument(const RuleDocument& document, const FilledRow* values = nullptr);

// Reads a filled document: any root, fields with their <value>/<values>, complex values as
// <complex-value> or <complex-values>; rule parts (<rules>, <options>, <fields>, defaults) are
// passed over. Nullopt when the text is no XML or a field has no id.
std::optional<FilledRow> readFilledDocument(std::string_view xml);

// ---- The platform's check

struct CheckFailure {
    std::string field;   // the field at fault: its id
    std::string subMsg;  // the platform's sub_msg
    std::string kind;    // "required", "option", "value", "picture", "sku"
};

struct CheckContext {
    // Whether an address is a picture of this platform's picture space.
    std::function<bool(const std::string&)> pictureKnown;
    // The options of a field whose options come through props.get (asyncQueryRule).
    std::function<std::vector<Option>(const FieldSpec&)> asyncOptions;
    // A fast update: only these top-level fields are checked (the others are the item's own);
    // empty: every field.
    std::set<std::string> only;
};

// The document without the fields the rule document does not have and without the fields whose
// disableRule holds (judged on the document's own values): those the platform ignores.
FilledRow effectiveValues(const RuleDocument& rules, const FilledRow& values);

// The first fault of the (effective) values against the rules: required fields, options and
// custom values, value types, lengths, ranges, decimals, patterns and pictures.
std::optional<CheckFailure> checkFields(const RuleDocument& rules, const FilledRow& values,
                                        const CheckContext& context);

// The rules that span fields: SKU rows unique by their sale properties, the quantity the sum of the
// SKU quantities, the price within the SKU prices. (The document's business rule "SKU与类目销售属性
// 必须匹配" is shown, not checked: a SKU's values need only be among its own field's options.)
std::optional<CheckFailure> checkItemRules(const RuleDocument& rules, const FilledRow& values);

// Whether the depend-group holds for the values (top-level fields, or the fields of a complex
// field's value when the id is none of the top level's).
bool dependHolds(const DependGroup& group, const FilledRow& values);

// The value of a field by id: a top-level field, else a field of a complex field's value (catProp's
// p-<PID>); nullptr when the document has none.
const FilledField* lookUpValue(const FilledRow& values, const std::string& id);

// The GBK byte length of a UTF-8 text, as "unit byte" counts: a Chinese character is 2 bytes.
std::size_t gbkByteLength(std::string_view utf8);

}  // namespace kopirel::sim
