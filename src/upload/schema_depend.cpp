#include "upload/schema_depend.h"

#include <algorithm>
#include <string>

#include "text/gbk.h"
#include "upload/schema_check.h"
#include "upload/schema_number.h"

namespace kopirel::schema_detail {

namespace {

std::vector<std::string> filledTexts(const SchemaField* field) {
    std::vector<std::string> texts;
    if (field)
        for (const SchemaValue& v : field->values)
            if (!v.text.empty()) texts.push_back(v.text);
    // A field without value compares as one empty value, so "== x" does not hold vacuously.
    if (texts.empty()) texts.emplace_back();
    return texts;
}

bool orderHolds(const std::string& symbol, const std::string& value, const std::string& bound) {
    const auto cmp = compareDecimalText(value, bound);
    if (!cmp) return false;
    if (symbol == ">") return *cmp > 0;
    if (symbol == "<") return *cmp < 0;
    if (symbol == ">=") return *cmp >= 0;
    return *cmp <= 0;  // "<="
}

bool expressHolds(const DependExpress& e, const Scope& scope) {
    const SchemaField* field = findInScope(scope, e.fieldId);
    const std::string symbol = asciiLower(trimBlanks(e.symbol));
    if (symbol == "is null") return !field || !field->hasValue();
    if (symbol == "is not null") return field && field->hasValue();
    const std::vector<std::string> texts = filledTexts(field);
    const bool multi =
        field && (field->type == SchemaFieldType::MultiInput || field->type == SchemaFieldType::MultiCheck);
    const auto equalsValue = [&](const std::string& t) { return t == e.value; };
    const auto contains = [&] {
        if (multi) return std::any_of(texts.begin(), texts.end(), equalsValue);
        return texts.front().find(e.value) != std::string::npos;
    };
    if (symbol == "==") return std::all_of(texts.begin(), texts.end(), equalsValue);
    if (symbol == "!=") return !std::all_of(texts.begin(), texts.end(), equalsValue);
    if (symbol == "contains") return contains();
    if (symbol == "not contains") return !contains();
    if (symbol == ">" || symbol == "<" || symbol == ">=" || symbol == "<=")
        return std::all_of(texts.begin(), texts.end(),
                           [&](const std::string& t) { return orderHolds(symbol, t, e.value); });
    return false;
}

}  // namespace

const SchemaField* findInScope(const Scope& scope, std::string_view id) {
    for (const Scope* s = &scope; s; s = s->parent) {
        if (!s->fields) continue;
        for (const SchemaField& f : *s->fields)
            if (f.id == id) return &f;
    }
    return nullptr;
}

bool groupHolds(const DependGroup& group, const Scope& scope) {
    const bool any = equalsIgnoreAsciiCase(trimBlanks(group.op), "or");
    if (group.expresses.empty() && group.groups.empty()) return true;
    for (const DependExpress& e : group.expresses)
        if (expressHolds(e, scope) == any) return any;
    for (const DependGroup& g : group.groups)
        if (groupHolds(g, scope) == any) return any;
    return !any;
}

bool ruleApplies(const SchemaRule& rule, const Scope& scope) {
    return !rule.dependGroup || groupHolds(*rule.dependGroup, scope);
}

bool flagHolds(const SchemaField& definition, SchemaRuleKind kind, const Scope& scope) {
    return std::any_of(definition.rules.begin(), definition.rules.end(), [&](const SchemaRule& r) {
        return r.kind() == kind && equalsIgnoreAsciiCase(trimBlanks(r.value), "true") &&
               ruleApplies(r, scope);
    });
}

}  // namespace kopirel::schema_detail

namespace kopirel {

bool dependGroupHolds(const DependGroup& group, const SchemaDocument& document) {
    return schema_detail::groupHolds(group, {&document.fields, nullptr});
}

}  // namespace kopirel
