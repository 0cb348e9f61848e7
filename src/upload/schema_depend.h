#pragma once
// Inside the item-schema module: evaluating depend-groups against filled values. A scope is the
// list of value fields at one level (the document's fields, or one complex row's) with the level
// around it; a depend-express's fieldId is looked up from the innermost level outwards.

#include <string_view>
#include <vector>

#include "upload/item_schema.h"

namespace kopirel::schema_detail {

struct Scope {
    const std::vector<SchemaField>* fields = nullptr;
    const Scope* parent = nullptr;
};

const SchemaField* findInScope(const Scope& scope, std::string_view id);
bool groupHolds(const DependGroup& group, const Scope& scope);
// The rule's depend-group holds (a rule without one always applies).
bool ruleApplies(const SchemaRule& rule, const Scope& scope);
// A requiredRule, disableRule or readOnlyRule of the definition says "true" and applies.
bool flagHolds(const SchemaField& definition, SchemaRuleKind kind, const Scope& scope);

}  // namespace kopirel::schema_detail
