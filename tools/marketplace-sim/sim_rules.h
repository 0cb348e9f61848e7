#pragma once

// The rule documents of the platform's categories, as alibaba.item.publish.schema.get answers them:
// one generator for every category of the catalog, with variations per category (the old itemRule
// form for most, the new itemSchema form for one, a category with required fields no package can
// fill, and one whose brand values come through alibaba.item.publish.props.get).

#include <optional>
#include <string>
#include <vector>

#include "sim_schema.h"

namespace kopirel::sim {

// The category's rule document; nullopt for a category the catalog does not have. `shops` is the
// number of shops, whose brands the brand field offers.
std::optional<RuleDocument> categoryRuleDocument(const std::string& cid, int shops);

// The values the document carries as current values when the platform hands it out (the new
// form's category properties); empty for the old form.
FilledRow categoryCurrentValues(const std::string& cid);

// The values of a property for alibaba.item.publish.props.get: the field of `propertyId`
// ("20000", "prop_20000" or "p-20000") with its options. Nullopt when the category's document has
// no such field with values to choose.
std::optional<FieldSpec> propertyValues(const RuleDocument& document, const std::string& propertyId,
                                        int shops);

}  // namespace kopirel::sim
