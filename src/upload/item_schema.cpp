#include "upload/item_schema.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <sstream>

#include <pugixml.hpp>

#include "text/gbk.h"
#include "upload/schema_depend.h"

namespace kopirel {

namespace {

constexpr std::array<std::pair<std::string_view, SchemaFieldType>, 7> kFieldTypes = {{
    {"input", SchemaFieldType::Input},
    {"multiInput", SchemaFieldType::MultiInput},
    {"singleCheck", SchemaFieldType::SingleCheck},
    {"multiCheck", SchemaFieldType::MultiCheck},
    {"complex", SchemaFieldType::Complex},
    {"multiComplex", SchemaFieldType::MultiComplex},
    {"label", SchemaFieldType::Label},
}};

constexpr std::array<std::pair<std::string_view, SchemaRuleKind>, 19> kRuleNames = {{
    {"requiredRule", SchemaRuleKind::Required},
    {"disableRule", SchemaRuleKind::Disable},
    {"readOnlyRule", SchemaRuleKind::ReadOnly},
    {"maxLengthRule", SchemaRuleKind::MaxLength},
    {"minLengthRule", SchemaRuleKind::MinLength},
    {"maxValueRule", SchemaRuleKind::MaxValue},
    {"minValueRule", SchemaRuleKind::MinValue},
    {"maxInputNumRule", SchemaRuleKind::MaxInputNum},
    {"minInputNumRule", SchemaRuleKind::MinInputNum},
    {"valueTypeRule", SchemaRuleKind::ValueType},
    {"regexRule", SchemaRuleKind::Regex},
    {"maxDecimalDigitsRule", SchemaRuleKind::MaxDecimalDigits},
    {"minDecimalDigitsRule", SchemaRuleKind::MinDecimalDigits},
    {"maxTargetSizeRule", SchemaRuleKind::MaxTargetSize},
    {"minTargetSizeRule", SchemaRuleKind::MinTargetSize},
    {"maxImageSizeRule", SchemaRuleKind::MaxImageSize},
    {"minImageSizeRule", SchemaRuleKind::MinImageSize},
    {"tipRule", SchemaRuleKind::Tip},
    {"devTipRule", SchemaRuleKind::DevTip},
}};

bool isComplexType(SchemaFieldType type) {
    return type == SchemaFieldType::Complex || type == SchemaFieldType::MultiComplex;
}

// The field of that id in a list of fields (const or not), or nullptr.
template <typename Fields>
auto fieldById(Fields& fields, std::string_view id) {
    const auto found =
        std::find_if(fields.begin(), fields.end(), [&](const SchemaField& f) { return f.id == id; });
    return found == fields.end() ? nullptr : &*found;
}

std::string attr(const pugi::xml_node& node, const char* name) {
    return node.attribute(name).value();
}

// The element's text: its PCDATA and CDATA children joined.
std::string elementText(const pugi::xml_node& node) {
    std::string text;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
    return text;
}

SchemaAttributes otherAttributesOf(const pugi::xml_node& node,
                                   std::initializer_list<std::string_view> known) {
    SchemaAttributes out;
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view name = a.name();
        if (std::find(known.begin(), known.end(), name) == known.end()) out.emplace_back(a.name(), a.value());
    }
    return out;
}

// Groups nested deeper than kMaxSchemaDepth are dropped (no document of the platform comes near).
DependGroup readDependGroup(const pugi::xml_node& node, int depth = 1) {
    DependGroup group;
    const std::string op = attr(node, "operator");
    if (!op.empty()) group.op = op;
    for (pugi::xml_node e : node.children("depend-express"))
        group.expresses.push_back({attr(e, "fieldId"), attr(e, "value"), attr(e, "symbol")});
    if (depth < kMaxSchemaDepth)
        for (pugi::xml_node g : node.children("depend-group"))
            group.groups.push_back(readDependGroup(g, depth + 1));
    return group;
}

std::optional<DependGroup> optionalDependGroup(const pugi::xml_node& node) {
    const pugi::xml_node g = node.child("depend-group");
    if (!g) return std::nullopt;
    return readDependGroup(g);
}

SchemaLabelGroup readLabelGroup(const pugi::xml_node& node, int depth = 1) {
    SchemaLabelGroup group;
    group.name = attr(node, "name");
    for (pugi::xml_node l : node.children("label"))
        group.labels.push_back({attr(l, "name"), attr(l, "value"), attr(l, "desc")});
    if (depth < kMaxSchemaDepth)
        for (pugi::xml_node g : node.children("label-group"))
            group.groups.push_back(readLabelGroup(g, depth + 1));
    return group;
}

SchemaValue readValue(const pugi::xml_node& node) {
    SchemaValue value;
    value.text = elementText(node);
    if (pugi::xml_attribute a = node.attribute("inputValue")) value.inputValue = a.value();
    return value;
}

class Reader {
public:
    std::string error;

    bool readFields(const pugi::xml_node& parent, std::vector<SchemaField>& out) {
        if (++depth > kMaxSchemaDepth) {
            error = "规则文档的字段嵌套过深";
            return false;
        }
        for (pugi::xml_node f : parent.children("field")) {
            SchemaField field;
            if (!readField(f, field)) return false;
            out.push_back(std::move(field));
        }
        --depth;
        return true;
    }

private:
    int depth = 0;

    bool readField(const pugi::xml_node& node, SchemaField& field) {
        field.id = attr(node, "id");
        field.name = attr(node, "name");
        if (field.id.empty()) {
            error = "规则文档的字段没有id";
            return false;
        }
        const auto type = schemaFieldTypeFromName(node.attribute("type").value());
        if (!type) {
            error = "规则文档的字段" + utf8ToGbk(field.id) + "的类型“" + utf8ToGbk(attr(node, "type")) +
                    "”无法识别";
            return false;
        }
        field.type = *type;

        for (pugi::xml_node r : node.child("rules").children("rule")) {
            SchemaRule rule;
            rule.name = attr(r, "name");
            rule.value = attr(r, "value");
            rule.exProperty = attr(r, "exProperty");
            rule.unit = attr(r, "unit");
            rule.url = attr(r, "url");
            rule.otherAttributes = otherAttributesOf(r, {"name", "value", "exProperty", "unit", "url"});
            rule.dependGroup = optionalDependGroup(r);
            field.rules.push_back(std::move(rule));
        }
        for (pugi::xml_node o : node.child("options").children("option"))
            field.options.push_back({attr(o, "displayName"), attr(o, "value"), optionalDependGroup(o)});
        for (pugi::xml_node p : node.child("properties").children("property"))
            field.properties.push_back(
                {attr(p, "key"), attr(p, "value"), otherAttributesOf(p, {"key", "value"})});
        if (pugi::xml_node g = node.child("label-group")) field.labelGroup = readLabelGroup(g);
        if (!readFields(node.child("fields"), field.fields)) return false;

        // Defaults: <default-value> for one value, <default-values> for several (multiComplex rows
        // as <default-complex-values> inside it), <default-complex-values> for a complex field.
        for (pugi::xml_node d : node.children("default-value")) field.defaultValues.push_back(elementText(d));
        for (pugi::xml_node dv : node.children("default-values")) {
            for (pugi::xml_node d : dv.children("default-value"))
                field.defaultValues.push_back(elementText(d));
            for (pugi::xml_node row : dv.children("default-complex-values"))
                if (!readRow(row, field.defaultRows)) return false;
        }
        for (pugi::xml_node row : node.children("default-complex-values"))
            if (!readRow(row, field.defaultRows)) return false;

        // Values: <value> or <values><value>…; complex values in either element name.
        for (pugi::xml_node v : node.children("value")) field.values.push_back(readValue(v));
        for (pugi::xml_node vs : node.children("values"))
            for (pugi::xml_node v : vs.children("value")) field.values.push_back(readValue(v));
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            const std::string_view name = child.name();
            if (name != "complex-values" && name != "complex-value") continue;
            if (!child.child("field") && child.child("complex-value")) {
                for (pugi::xml_node row : child.children("complex-value"))
                    if (!readRow(row, field.rows)) return false;
            } else if (!readRow(child, field.rows)) {
                return false;
            }
        }
        if (!isMultiValued(field.type)) {
            if (field.values.size() > 1) field.values.resize(1);
            if (field.rows.size() > 1) field.rows.resize(1);
            if (field.defaultValues.size() > 1) field.defaultValues.resize(1);
            if (field.defaultRows.size() > 1) field.defaultRows.resize(1);
        }
        return true;
    }

    bool readRow(const pugi::xml_node& node, std::vector<ComplexRow>& rows) {
        ComplexRow row;
        if (!readFields(node, row.fields)) return false;
        rows.push_back(std::move(row));
        return true;
    }
};

void writeValue(pugi::xml_node parent, const SchemaValue& value) {
    pugi::xml_node v = parent.append_child("value");
    if (value.inputValue) v.append_attribute("inputValue") = value.inputValue->c_str();
    if (!value.text.empty()) v.append_child(pugi::node_pcdata).set_value(value.text.c_str());
}

// `value` holds the values, `definition` the rules (the same field at the top level; the owner's
// sub-field inside a row, or the value field itself when a filled document has no definitions).
void writeField(pugi::xml_node parent, const SchemaField& value, const SchemaField& definition,
                const schema_detail::Scope& scope) {
    if (value.type == SchemaFieldType::Label || !value.hasValue()) return;
    if (schema_detail::flagHolds(definition, SchemaRuleKind::Disable, scope)) return;
    pugi::xml_node element = parent.append_child("field");
    element.append_attribute("id") = value.id.c_str();
    if (!value.name.empty()) element.append_attribute("name") = value.name.c_str();
    element.append_attribute("type") = std::string(schemaFieldTypeName(value.type)).c_str();
    switch (value.type) {
        case SchemaFieldType::Input:
        case SchemaFieldType::SingleCheck:
            for (const SchemaValue& v : value.values) {
                if (v.text.empty()) continue;
                writeValue(element, v);
                break;
            }
            break;
        case SchemaFieldType::MultiInput:
        case SchemaFieldType::MultiCheck: {
            pugi::xml_node values = element.append_child("values");
            for (const SchemaValue& v : value.values)
                if (!v.text.empty()) writeValue(values, v);
            break;
        }
        case SchemaFieldType::Complex:
        case SchemaFieldType::MultiComplex:
            for (const ComplexRow& row : value.rows) {
                pugi::xml_node rowElement = element.append_child("complex-values");
                const schema_detail::Scope rowScope{&row.fields, &scope};
                for (const SchemaField& sub : row.fields) {
                    const SchemaField* subDefinition = definition.subField(sub.id);
                    writeField(rowElement, sub, subDefinition ? *subDefinition : sub, rowScope);
                }
                if (!rowElement.first_child()) element.remove_child(rowElement);
            }
            break;
        case SchemaFieldType::Label:
            break;
    }
}

}  // namespace

std::optional<SchemaFieldType> schemaFieldTypeFromName(std::string_view name) {
    for (const auto& [text, type] : kFieldTypes)
        if (text == name) return type;
    return std::nullopt;
}

std::string_view schemaFieldTypeName(SchemaFieldType type) {
    for (const auto& [text, t] : kFieldTypes)
        if (t == type) return text;
    return "input";
}

bool isMultiValued(SchemaFieldType type) {
    return type == SchemaFieldType::MultiInput || type == SchemaFieldType::MultiCheck ||
           type == SchemaFieldType::MultiComplex;
}

SchemaRuleKind schemaRuleKind(std::string_view ruleName) {
    for (const auto& [text, kind] : kRuleNames)
        if (text == ruleName) return kind;
    return SchemaRuleKind::Other;
}

SchemaField* ComplexRow::find(std::string_view id) {
    return fieldById(fields, id);
}

const SchemaField* ComplexRow::find(std::string_view id) const {
    return fieldById(fields, id);
}

SchemaField& ComplexRow::field(const SchemaField& definition) {
    if (SchemaField* found = find(definition.id)) return *found;
    SchemaField& added = fields.emplace_back();
    added.id = definition.id;
    added.name = definition.name;
    added.type = definition.type;
    return added;
}

bool SchemaField::hasValue() const {
    if (isComplexType(type)) {
        return std::any_of(rows.begin(), rows.end(), [](const ComplexRow& row) {
            return std::any_of(row.fields.begin(), row.fields.end(),
                               [](const SchemaField& f) { return f.hasValue(); });
        });
    }
    return std::any_of(values.begin(), values.end(), [](const SchemaValue& v) { return !v.text.empty(); });
}

const std::string& SchemaField::firstValue() const {
    static const std::string kEmpty;
    return values.empty() ? kEmpty : values.front().text;
}

void SchemaField::setValue(std::string text) {
    values.clear();
    values.push_back({std::move(text), std::nullopt});
}

void SchemaField::setValues(std::vector<std::string> texts) {
    values.clear();
    for (std::string& t : texts) values.push_back({std::move(t), std::nullopt});
}

void SchemaField::clearValue() {
    values.clear();
    rows.clear();
}

ComplexRow& SchemaField::complexValue() {
    if (rows.empty()) rows.emplace_back();
    return rows.front();
}

ComplexRow& SchemaField::addRow() {
    return rows.emplace_back();
}

const SchemaRule* SchemaField::rule(SchemaRuleKind kind) const {
    for (const SchemaRule& r : rules)
        if (r.kind() == kind) return &r;
    return nullptr;
}

const SchemaField* SchemaField::subField(std::string_view subId) const {
    return fieldById(fields, subId);
}

const SchemaOption* SchemaField::option(std::string_view value) const {
    for (const SchemaOption& o : options)
        if (o.value == value) return &o;
    return nullptr;
}

SchemaField* SchemaDocument::find(std::string_view id) {
    return fieldById(fields, id);
}

const SchemaField* SchemaDocument::find(std::string_view id) const {
    return fieldById(fields, id);
}

std::optional<SchemaDocument> readSchemaDocument(std::string_view utf8, std::string* error) {
    pugi::xml_document xml;
    const pugi::xml_parse_result parsed =
        xml.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        if (error)
            *error = "规则文档不是有效的XML：" + std::string(parsed.description()) + "（位置 " +
                     std::to_string(parsed.offset) + "）";
        return std::nullopt;
    }
    const pugi::xml_node root = xml.document_element();
    SchemaDocument document;
    document.rootName = root.name();
    Reader reader;
    if (!reader.readFields(root, document.fields)) {
        if (error) *error = reader.error;
        return std::nullopt;
    }
    return document;
}

std::string writeFilledDocument(const SchemaDocument& document) {
    pugi::xml_document xml;
    pugi::xml_node root =
        xml.append_child(document.rootName.empty() ? "itemParam" : document.rootName.c_str());
    const schema_detail::Scope scope{&document.fields, nullptr};
    for (const SchemaField& field : document.fields) writeField(root, field, field, scope);
    std::ostringstream out;
    xml.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

bool setCustomValue(SchemaDocument& document, std::string_view fieldId, const std::string& text,
                    std::string_view optionValue) {
    SchemaField* field = document.find(fieldId);
    if (!field || isComplexType(field->type) || field->type == SchemaFieldType::Label) return false;
    SchemaField* companion = document.find("in_" + std::string(fieldId));
    if (field->option("-1") && companion) {
        if (field->type == SchemaFieldType::MultiCheck) {
            const bool present = std::any_of(field->values.begin(), field->values.end(),
                                             [](const SchemaValue& v) { return v.text == "-1"; });
            if (!present) field->values.push_back({"-1", std::nullopt});
        } else {
            field->setValue("-1");
        }
        companion->setValue(text);
        return true;
    }
    if (field->options.empty()) {
        field->setValue(text);
        return true;
    }
    if (optionValue.empty()) return false;
    SchemaValue value{std::string(optionValue), text};
    if (field->type == SchemaFieldType::MultiCheck) {
        field->values.push_back(std::move(value));
    } else {
        field->values = {std::move(value)};
    }
    return true;
}

std::string customValueText(const SchemaDocument& document, std::string_view fieldId) {
    const SchemaField* field = document.find(fieldId);
    if (!field) return {};
    for (const SchemaValue& v : field->values)
        if (v.inputValue) return *v.inputValue;
    const bool other = std::any_of(field->values.begin(), field->values.end(),
                                   [](const SchemaValue& v) { return v.text == "-1"; });
    if (!other) return {};
    const SchemaField* companion = document.find("in_" + std::string(fieldId));
    return companion ? companion->firstValue() : std::string();
}

}  // namespace kopirel
