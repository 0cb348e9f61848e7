#pragma once
// The open platform's item documents in the TopSchema format: the rule document that
// alibaba.item.publish.schema.get answers for a category, and the filled document that
// alibaba.item.publish.submit takes. A document is a root element of any name (itemRule,
// itemSchema, itemParam) holding <field id name type> elements; a field carries its rules,
// options, sub-fields, default values and, once filled, its values.
//
// Charset: these documents are UTF-8, and so is every string of this model (ids, names, option
// texts, rule values, values), exactly as in the document. Only the texts made for the seller
// (violation messages, questions, the reading error; see schema_check.h) are GBK.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kopirel {

// Fields inside fields (and depend-groups inside groups) nest at most this deep.
inline constexpr int kMaxSchemaDepth = 32;

enum class SchemaFieldType { Input, MultiInput, SingleCheck, MultiCheck, Complex, MultiComplex, Label };

// "input", "multiInput", ... ; nullopt for a name the format does not have.
std::optional<SchemaFieldType> schemaFieldTypeFromName(std::string_view name);
std::string_view schemaFieldTypeName(SchemaFieldType type);
// multiInput, multiCheck: several <value>s; multiComplex: several rows.
bool isMultiValued(SchemaFieldType type);

// The rule names this module knows; every other name is Other (a platform business rule such as
// "775943417_1", asyncQueryRule, setRule): kept, shown, never checked.
enum class SchemaRuleKind {
    Required,
    Disable,
    ReadOnly,
    MaxLength,
    MinLength,
    MaxValue,
    MinValue,
    MaxInputNum,
    MinInputNum,
    ValueType,
    Regex,
    MaxDecimalDigits,
    MinDecimalDigits,
    MaxTargetSize,
    MinTargetSize,
    MaxImageSize,
    MinImageSize,
    Tip,
    DevTip,
    Other,
};

SchemaRuleKind schemaRuleKind(std::string_view ruleName);

using SchemaAttributes = std::vector<std::pair<std::string, std::string>>;

// <depend-express fieldId value symbol/>: symbol is ==, !=, >, <, >=, <=, contains,
// "not contains" or "is null".
struct DependExpress {
    std::string fieldId;
    std::string value;
    std::string symbol;
};

// <depend-group operator="and|or">: its expressions and nested groups, all joined by the operator
// (a missing operator is "and").
struct DependGroup {
    std::string op = "and";
    std::vector<DependExpress> expresses;
    std::vector<DependGroup> groups;
};

// <rule name value [exProperty] [unit] [url]> with an optional depend-group: the rule holds only
// while its group holds.
struct SchemaRule {
    std::string name;
    std::string value;
    std::string exProperty;  // "include" (the default) or "not include"
    // Length rules: byte | character (the default); size rules: b | kb (the default) | mb.
    std::string unit;
    std::string url;                   // tipRule, devTipRule
    SchemaAttributes otherAttributes;  // any further attributes, kept in document order
    std::optional<DependGroup> dependGroup;

    SchemaRuleKind kind() const { return schemaRuleKind(name); }
};

// <option displayName value/>; an option may be offered only while its own depend-group holds.
struct SchemaOption {
    std::string displayName;
    std::string value;
    std::optional<DependGroup> dependGroup;
};

// <property key value .../>
struct SchemaProperty {
    std::string key;
    std::string value;
    SchemaAttributes otherAttributes;
};

// <label-group name>: the <label name value desc/>s of a label field, groups may nest.
struct SchemaLabel {
    std::string name;
    std::string value;
    std::string desc;
};
struct SchemaLabelGroup {
    std::string name;
    std::vector<SchemaLabel> labels;
    std::vector<SchemaLabelGroup> groups;
};

// One <value>. `inputValue` is the new flow's custom text (<value inputValue="冷藏">11455246</value>).
struct SchemaValue {
    std::string text;
    std::optional<std::string> inputValue;
};

struct SchemaField;

// The values of a complex field, or one row of a multiComplex field: value-only fields (id, name,
// type and values) matching the owner's sub-field definitions by id.
struct ComplexRow {
    std::vector<SchemaField> fields;

    SchemaField* find(std::string_view id);
    const SchemaField* find(std::string_view id) const;
    // The row's value field for a sub-field definition of the owner, made empty when missing.
    SchemaField& field(const SchemaField& definition);
};

struct SchemaField {
    std::string id;
    std::string name;  // optional in the format; "" when absent
    SchemaFieldType type = SchemaFieldType::Input;

    // What the rule document says.
    std::vector<SchemaRule> rules;
    std::vector<SchemaOption> options;
    std::vector<SchemaField> fields;  // complex, multiComplex: the sub-field definitions
    std::vector<SchemaProperty> properties;
    std::optional<SchemaLabelGroup> labelGroup;
    std::vector<std::string> defaultValues;  // <default-value>, <default-values><default-value>
    std::vector<ComplexRow> defaultRows;     // <default-complex-values>

    // The value: input, singleCheck at most one entry of `values`; multiInput, multiCheck any
    // number; complex at most one entry of `rows`; multiComplex one per row.
    std::vector<SchemaValue> values;
    std::vector<ComplexRow> rows;

    // True when some value is not empty (an empty <value/> is how the SDK writes "unfilled"); a
    // complex field has a value when one of its rows' fields has one.
    bool hasValue() const;
    // The first value's text, "" when there is none.
    const std::string& firstValue() const;

    void setValue(std::string text);
    void setValues(std::vector<std::string> texts);
    void clearValue();
    // complex: the one row of values, made when missing. multiComplex: a new row at the end.
    ComplexRow& complexValue();
    ComplexRow& addRow();

    // The first rule of this kind, or nullptr.
    const SchemaRule* rule(SchemaRuleKind kind) const;
    const SchemaField* subField(std::string_view subId) const;
    const SchemaOption* option(std::string_view value) const;
};

struct SchemaDocument {
    std::string rootName = "itemParam";  // the read document's root; the filled document reuses it
    std::vector<SchemaField> fields;

    SchemaField* find(std::string_view id);
    const SchemaField* find(std::string_view id) const;
};

// Reads a rule or filled document (UTF-8 XML). Accepts any root element; a complex value as
// <complex-value> or <complex-values> (a multiComplex row may also be a <complex-value> inside
// one <complex-values>); rules of unknown names as Other. Nullopt when the text is no XML, a
// field has no id or a type the format does not have, or fields nest deeper than
// kMaxSchemaDepth; then `error` (GBK) says which.
std::optional<SchemaDocument> readSchemaDocument(std::string_view utf8, std::string* error = nullptr);

// The filled document (UTF-8 XML, no declaration) under the document's root name: every field
// that has a value, with its value elements only, in the platform's value form:
//   <field id name type="input"><value>x</value></field>
//   multiInput, multiCheck: <values><value>a</value>…</values>
//   complex: <complex-values><field …>…</field>…</complex-values>
//   multiComplex: one <complex-values> per row.
// A field whose disableRule holds (judged on the filled values) is left out, as the platform
// neither takes nor checks it; so is every label field. Call applySchemaDefaults first.
std::string writeFilledDocument(const SchemaDocument& document);

// A custom value for the top-level field `fieldId`, in the form the document offers:
// - old flow: the field has the option "-1" (其它) and the document a companion input
//   "in_<fieldId>" (in_prop_<PID>): the field gets "-1" (added to a multiCheck's values) and the
//   companion the text;
// - a field without options: the text as its value;
// - otherwise, when `optionValue` is given: <value inputValue="text">optionValue</value> (the new
//   flow's form).
// False (nothing changed) when there is no such field or none of the forms fits.
bool setCustomValue(SchemaDocument& document, std::string_view fieldId, const std::string& text,
                    std::string_view optionValue = {});
// The custom text of a top-level field in either form ("" when it has none): the first value's
// inputValue, or the companion's value while the field's value is "-1".
std::string customValueText(const SchemaDocument& document, std::string_view fieldId);

}  // namespace kopirel
