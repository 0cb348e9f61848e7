/*
 * Turns rule documents into XML, reads filled-in documents back, and works out which of the filled
 * values count. Writing follows the spec tree, so order and nesting come from the rules; reading
 * follows the XML and takes names and types as they stand there. effectiveValues then lays the two
 * side by side, dropping fields that the rules lack or disable. There are two XML styles: the root
 * name picks one for writing, while a single reader accepts both. FilledRow serves as the top
 * level and as a row inside a complex field, which is why most steps here are recursive.
 */
#include "sim_schema.h"

#include <cstdlib>
#include <sstream>

#include <pugixml.hpp>

#include "sim_text.h"

namespace kopirel::sim {

// The first rule of that name wins, so a second one with another condition stays unseen. The
// pointer refers into the spec and goes stale when its rules change.
const Rule* FieldSpec::rule(std::string_view ruleName) const {
    for (const Rule& r : rules) {
        if (r.name == ruleName) return &r;
    }
    return nullptr;
}

const FieldSpec* FieldSpec::subField(std::string_view subId) const {
    for (const FieldSpec& f : fields) {
        if (f.id == subId) return &f;
    }
    return nullptr;
}

bool FieldSpec::hasOption(std::string_view value) const {
    for (const Option& o : options) {
        if (o.value == value) return true;
    }
    return false;
}

const FieldSpec* RuleDocument::find(std::string_view id) const {
    for (const FieldSpec& f : fields) {
        if (f.id == id) return &f;
    }
    return nullptr;
}

// A value counts when its text or its inputValue is non-empty, and rows are searched to the
// bottom. A complex field whose rows hold nothing but blanks is therefore unfilled, and the
// writers leave it out.
bool FilledField::filled() const {
    for (const FilledValue& v : values) {
        if (!v.text.empty() || (v.inputValue && !v.inputValue->empty())) return true;
    }
    for (const FilledRow& row : rows) {
        for (const auto& [id, field] : row.fields) {
            if (field.filled()) return true;
        }
    }
    return false;
}

// inputValue is ignored here, unlike in filled(): a value with empty text and a custom input is
// filled but yields no text.
std::vector<std::string> FilledField::texts() const {
    std::vector<std::string> out;
    for (const FilledValue& v : values) {
        if (!v.text.empty()) out.push_back(v.text);
    }
    return out;
}

std::string FilledField::first() const {
    for (const FilledValue& v : values) {
        if (!v.text.empty()) return v.text;
    }
    return {};
}

const FilledField* FilledRow::find(std::string_view id) const {
    auto found = fields.find(std::string(id));
    return found == fields.end() ? nullptr : &found->second;
}

std::string FilledRow::text(std::string_view id) const {
    const FilledField* field = find(id);
    return field ? field->first() : std::string();
}

// ---- Writing

namespace {

void writeDepend(pugi::xml_node parent, const DependGroup& group) {
    pugi::xml_node node = parent.append_child("depend-group");
    node.append_attribute("operator") = group.op.c_str();
    for (const DependExpress& e : group.expresses) {
        pugi::xml_node express = node.append_child("depend-express");
        express.append_attribute("fieldId") = e.fieldId.c_str();
        express.append_attribute("value") = e.value.c_str();
        express.append_attribute("symbol") = e.symbol.c_str();
    }
    for (const DependGroup& inner : group.groups) writeDepend(node, inner);
}

// Declared ahead because the writers call each other in a circle: writeValues, writeRow,
// writeValueField and back, one turn per level of nesting.
void writeValues(pugi::xml_node node, const FieldSpec& spec, const FilledField& value, bool newStyle);

void writeValueField(pugi::xml_node parent, const FieldSpec& spec, const FilledField& value, bool newStyle) {
    pugi::xml_node node = parent.append_child("field");
    node.append_attribute("id") = spec.id.c_str();
    node.append_attribute("name") = spec.name.c_str();
    node.append_attribute("type") = spec.type.c_str();
    writeValues(node, spec, value, newStyle);
}

// The sub-fields of one complex value or row, in the rule document's order.
void writeRow(pugi::xml_node parent, const FieldSpec& spec, const FilledRow& row, bool newStyle) {
    for (const FieldSpec& sub : spec.fields) {
        if (const FilledField* value = row.find(sub.id); value && value->filled())
            writeValueField(parent, sub, *value, newStyle);
    }
}

void writeValues(pugi::xml_node node, const FieldSpec& spec, const FilledField& value, bool newStyle) {
    auto writeValue = [](pugi::xml_node parent, const FilledValue& v) {
        pugi::xml_node element = parent.append_child("value");
        if (v.inputValue) element.append_attribute("inputValue") = v.inputValue->c_str();
        element.text().set(v.text.c_str());
    };
    if (spec.type == "complex") {
        if (value.rows.empty()) return;
        // A complex field holds one set of sub-fields, so rows after the first are not written.
        writeRow(node.append_child(newStyle ? "complex-value" : "complex-values"), spec, value.rows.front(),
                 newStyle);
    } else if (spec.type == "multiComplex") {
        if (value.rows.empty()) return;
        // Two rows make one complex-values with two complex-value children in the new style, and
        // two complex-values side by side in the old one.
        if (newStyle) {
            pugi::xml_node all = node.append_child("complex-values");
            for (const FilledRow& row : value.rows)
                writeRow(all.append_child("complex-value"), spec, row, true);
        } else {
            for (const FilledRow& row : value.rows)
                writeRow(node.append_child("complex-values"), spec, row, false);
        }
    } else if (spec.multiValued()) {
        pugi::xml_node all = node.append_child("values");
        for (const FilledValue& v : value.values) writeValue(all, v);
    } else if (!value.values.empty()) {
        writeValue(node, value.values.front());
    }
}

void writeSpec(pugi::xml_node parent, const FieldSpec& spec, const FilledField* value, bool newStyle) {
    pugi::xml_node node = parent.append_child("field");
    node.append_attribute("id") = spec.id.c_str();
    node.append_attribute("name") = spec.name.c_str();
    node.append_attribute("type") = spec.type.c_str();
    if (!spec.rules.empty()) {
        pugi::xml_node rules = node.append_child("rules");
        for (const Rule& r : spec.rules) {
            pugi::xml_node rule = rules.append_child("rule");
            rule.append_attribute("name") = r.name.c_str();
            rule.append_attribute("value") = r.value.c_str();
            if (!r.exProperty.empty()) rule.append_attribute("exProperty") = r.exProperty.c_str();
            if (!r.unit.empty()) rule.append_attribute("unit") = r.unit.c_str();
            if (r.depend) writeDepend(rule, *r.depend);
        }
    }
    if (!spec.options.empty()) {
        pugi::xml_node options = node.append_child("options");
        for (const Option& o : spec.options) {
            pugi::xml_node option = options.append_child("option");
            option.append_attribute("displayName") = o.displayName.c_str();
            option.append_attribute("value") = o.value.c_str();
        }
    }
    if (!spec.fields.empty()) {
        pugi::xml_node fields = node.append_child("fields");
        // Sub-fields are passed no value: what a complex field holds is written once, under the
        // field itself, by the writeValues call at the end.
        for (const FieldSpec& sub : spec.fields) writeSpec(fields, sub, nullptr, newStyle);
    }
    if (!spec.defaults.empty()) {
        if (spec.multiValued()) {
            pugi::xml_node all = node.append_child("default-values");
            for (const std::string& d : spec.defaults)
                all.append_child("default-value").text().set(d.c_str());
        } else {
            node.append_child("default-value").text().set(spec.defaults.front().c_str());
        }
    }
    if (value && value->filled()) writeValues(node, spec, *value, newStyle);
}

std::string toText(const pugi::xml_document& document) {
    std::ostringstream out;
    document.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

}  // namespace

std::string writeRuleDocument(const RuleDocument& document, const FilledRow* values) {
    pugi::xml_document xml;
    pugi::xml_node root = xml.append_child(document.root.c_str());
    // The root name alone picks the style, so any other root is written in the old one.
    const bool newStyle = document.root == "itemSchema";
    for (const FieldSpec& spec : document.fields)
        writeSpec(root, spec, values ? values->find(spec.id) : nullptr, newStyle);
    return toText(xml);
}

// ---- Reading

namespace {

// Bounds the recursion between readField and readRowFields. Top-level fields have depth 0 and each
// level of rows adds 1, so depth 32 is still read and depth 33 makes the whole document fail.
constexpr int kMaxDepth = 32;

bool readRowFields(pugi::xml_node parent, FilledRow& row, int depth);

bool readField(pugi::xml_node node, FilledField& field, int depth) {
    if (depth > kMaxDepth) return false;
    field.name = node.attribute("name").value();
    field.type = node.attribute("type").value();
    auto readValue = [](pugi::xml_node element) {
        FilledValue v;
        v.text = element.text().get();
        if (pugi::xml_attribute input = element.attribute("inputValue")) v.inputValue = input.value();
        return v;
    };
    for (pugi::xml_node child : node.children()) {
        const std::string_view name = child.name();
        if (name == "value") {
            field.values.push_back(readValue(child));
        } else if (name == "values") {
            for (pugi::xml_node v : child.children("value")) field.values.push_back(readValue(v));
        } else if (name == "complex-value" || name == "complex-values") {
            // A multiComplex row may also be a <complex-value> inside one <complex-values>.
            bool nested = false;
            // Inner complex-value elements become a row each, and fields directly beside them are
            // then ignored. Without any, the element is itself the row, which covers the old style
            // and a lone complex-value; an empty element yields an empty row.
            for (pugi::xml_node inner : child.children("complex-value")) {
                nested = true;
                if (!readRowFields(inner, field.rows.emplace_back(), depth + 1)) return false;
            }
            if (!nested && !readRowFields(child, field.rows.emplace_back(), depth + 1)) return false;
        }
    }
    return true;
}

bool readRowFields(pugi::xml_node parent, FilledRow& row, int depth) {
    for (pugi::xml_node node : parent.children("field")) {
        const std::string id = node.attribute("id").value();
        if (id.empty()) return false;
        // A repeated id lands in the same entry: its values and rows add up, and the later name
        // and type win.
        if (!readField(node, row.fields[id], depth)) return false;
    }
    return true;
}

}  // namespace

// Nullopt covers XML that does not parse, a missing root, a field without an id and nesting that
// is too deep. The root's name is not checked.
std::optional<FilledRow> readFilledDocument(std::string_view xml) {
    pugi::xml_document document;
    if (!document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8))
        return std::nullopt;
    pugi::xml_node root = document.document_element();
    if (!root) return std::nullopt;
    FilledRow row;
    if (!readRowFields(root, row, 0)) return std::nullopt;
    return row;
}

// ---- Depend-groups and disabled fields

namespace {

bool number(const std::string& text, double& value) {
    // On empty text strtod would stop at the terminator with 0 and pass the check below, making
    // blank equal to zero. Text with a tail, such as 12x, fails there.
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && *end == '\0';
}

bool expressHolds(const DependExpress& e, const FilledRow& values) {
    const FilledField* field = lookUpValue(values, e.fieldId);
    std::vector<std::string> texts = field ? field->texts() : std::vector<std::string>{};
    const bool multi = field && (field->type == "multiCheck" || field->type == "multiInput");
    // Has to come before the next line, which puts an empty text in place of a missing value. From
    // there on a missing field compares as "", so != "1" holds for it.
    if (e.symbol == "is null") return texts.empty();
    if (texts.empty()) texts.push_back("");
    auto all = [&](auto test) {
        for (const std::string& t : texts) {
            if (!test(t)) return false;
        }
        return true;
    };
    auto any = [&](auto test) {
        for (const std::string& t : texts) {
            if (test(t)) return true;
        }
        return false;
    };
    // On a multi-valued field == holds for every value, contains for any.
    if (e.symbol == "==") return all([&](const std::string& t) { return t == e.value; });
    // The negation of ==, not a test of each value: with values 1 and 2, != "1" holds, because not
    // all of them are 1.
    if (e.symbol == "!=") return !all([&](const std::string& t) { return t == e.value; });
    if (e.symbol == "contains" || e.symbol == "not contains") {
        // A multi-valued field is compared value by value, another one by substring: looking for
        // -1, a ticked -12 is no match, while a text of -12 is.
        const bool found = any([&](const std::string& t) {
            return multi ? t == e.value : t.find(e.value) != std::string::npos;
        });
        return e.symbol == "contains" ? found : !found;
    }
    double left = 0;
    double right = 0;
    // Order comparisons look at the first value and fail when either side is not a number, so a
    // missing quantity does not pass as 0.
    if (!number(texts.front(), left) || !number(e.value, right)) return false;
    if (e.symbol == ">") return left > right;
    if (e.symbol == "<") return left < right;
    if (e.symbol == ">=") return left >= right;
    if (e.symbol == "<=") return left <= right;
    return false;
}

bool disabled(const FieldSpec& spec, const FilledRow& values) {
    const Rule* rule = spec.rule("disableRule");
    if (!rule || rule->value != "true") return false;
    return !rule->depend || dependHolds(*rule->depend, values);
}

// Name and type come from the rules and override what was read. top is handed down unchanged, so
// conditions on nested fields are judged against the full submitted set, not the current row.
FilledField effectiveField(const FieldSpec& spec, const FilledField& value, const FilledRow& top) {
    FilledField out = value;
    out.type = spec.type;
    out.name = spec.name;
    if (spec.type != "complex" && spec.type != "multiComplex") {
        out.rows.clear();
        return out;
    }
    out.values.clear();
    for (FilledRow& row : out.rows) {
        FilledRow kept;
        for (const FieldSpec& sub : spec.fields) {
            const FilledField* subValue = row.find(sub.id);
            if (!subValue || disabled(sub, top)) continue;
            kept.fields[sub.id] = effectiveField(sub, *subValue, top);
        }
        // Replacing the row is what removes ids the spec lacks. It waits until after the loop
        // because subValue points into the old row.
        row = std::move(kept);
    }
    if (spec.type == "complex" && out.rows.size() > 1) out.rows.resize(1);
    return out;
}

}  // namespace

const FilledField* lookUpValue(const FilledRow& values, const std::string& id) {
    if (const FilledField* top = values.find(id)) return top;
    for (const auto& [owner, field] : values.fields) {
        // The search goes one level down, into the first row of complex fields. multiComplex is
        // passed over, as its rows may each hold a different value for the id.
        if (field.type != "complex" || field.rows.empty()) continue;
        if (const FilledField* inner = field.rows.front().find(id)) return inner;
    }
    return nullptr;
}

bool dependHolds(const DependGroup& group, const FilledRow& values) {
    const bool isOr = group.op == "or";
    bool any = false;
    bool all = true;
    for (const DependExpress& e : group.expresses) {
        const bool holds = expressHolds(e, values);
        any = any || holds;
        all = all && holds;
    }
    for (const DependGroup& inner : group.groups) {
        const bool holds = dependHolds(inner, values);
        any = any || holds;
        all = all && holds;
    }
    // An empty group counts as met under either operator; without this line an empty "or" group
    // would fail, as any is still false.
    if (group.expresses.empty() && group.groups.empty()) return true;
    return isOr ? any : all;
}

FilledRow effectiveValues(const RuleDocument& rules, const FilledRow& values) {
    FilledRow out;
    for (const FieldSpec& spec : rules.fields) {
        const FilledField* value = values.find(spec.id);
        // Conditions read the submitted values, not out, so the result does not depend on field
        // order. With freight_payer 2 submitted, freight and postage_id are dropped here even if
        // filled.
        if (!value || disabled(spec, values)) continue;
        out.fields[spec.id] = effectiveField(spec, *value, values);
    }
    return out;
}

// Chinese characters take two bytes in GBK and mostly three in UTF-8, so 30 common ones measure 60
// here against 90 by utf8.size().
std::size_t gbkByteLength(std::string_view utf8) {
    return gbkFromUtf8(utf8).size();
}

}  // namespace kopirel::sim
