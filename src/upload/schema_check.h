#pragma once
// Checking a filled item document against the rules it carries, before it goes to
// alibaba.item.publish.submit, and the questions a category leaves to the seller.
//
// Every rule is judged with its depend-group, evaluated against the filled values: a depend-
// express names a field first among the fields of the same row (inside a complex or multiComplex
// value), then of the enclosing rows, then of the document. A field whose disableRule holds is
// skipped with everything inside it. Rules of unknown names are never checked (uncheckedRules
// lists them). The model is UTF-8 (item_schema.h); every text made here for the seller is GBK.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "upload/item_schema.h"

namespace kopirel {

// Where: fieldPath holds ids from the document ("title", "location/prov", "sku[2]/sku_price",
// rows 1-based), fieldName the names (GBK: "宝贝标题", "所在地/省份", "SKU第2行/价格"; the id where a
// name is empty).
struct SchemaViolation {
    std::string fieldPath;
    std::string fieldName;
    std::string ruleName;  // the rule's name; "option" for a value that is none of the options
    std::string value;     // GBK: the value at fault ("" for a missing one)
    std::string message;   // GBK: "宝贝标题：最多60字节（现在64字节）"
};

struct ImageSize {
    int width = 0;
    int height = 0;
};

// What the size rules need to know about a value (a picture's address or path). A rule whose
// lookup is empty or answers nullopt is not checked.
struct SchemaCheckLookups {
    std::function<std::optional<std::uint64_t>(const std::string& value)> fileBytes;
    std::function<std::optional<ImageSize>(const std::string& value)> imageSize;
};

// Every violated rule of the document, in document order. Checked: requiredRule (a value must be
// there), the length rules (unit byte: a character outside ASCII counts 2; character: code
// points), the value rules (exact decimal comparison; exProperty "not include" makes the bound
// strict), the input-number rules (values, or rows of a multiComplex), valueTypeRule, regexRule
// (the whole value must match), the decimal-digit rules, the size rules through `lookups`, and
// for a field with options that each value is an option currently offered. Sub-fields of a
// complex field are checked when it has a value or is required; a required complex field without
// value is reported through its required sub-fields (itself only when it has none).
std::vector<SchemaViolation> checkSchemaDocument(const SchemaDocument& document,
                                                 const SchemaCheckLookups& lookups = {});

// Gives every field whose requiredRule holds, that has no value and has a default value, its
// default (defaultValues, or defaultRows for complex and multiComplex), also inside the rows
// already filled. Disabled fields are left alone. Returns how many fields it filled.
int applySchemaDefaults(SchemaDocument& document);

struct SchemaQuestionOption {
    std::string displayName;  // GBK
    std::string value;        // UTF-8, as it goes into the document
};

// A required field still empty: a question for the seller about the category.
struct SchemaQuestion {
    std::string fieldPath;  // "prop_20000", "location/prov"
    std::string name;       // GBK; the id where the name is empty
    SchemaFieldType type = SchemaFieldType::Input;
    std::vector<SchemaQuestionOption> options;  // the options offered now; empty for free input
    std::vector<std::string> tips;              // GBK: the field's tipRule texts, markup removed
};

// The fields whose requiredRule holds and that have no value, in document order: top-level fields
// and the sub-fields of complex fields (a required complex field without required sub-fields is
// asked itself); a multiComplex field is asked as a whole when it has no row. Fields with a
// default value (applySchemaDefaults fills them), read-only and disabled fields are not asked.
std::vector<SchemaQuestion> emptyRequiredFields(const SchemaDocument& document);

// A rule the check does not judge, to show to the seller.
struct SchemaRuleNote {
    std::string fieldPath;
    std::string fieldName;  // GBK
    std::string ruleName;
    std::string text;  // GBK: the rule's value, e.g. "SKU与类目销售属性必须匹配"
};

// The rules of unknown names of every field definition (sub-fields included), in document order.
std::vector<SchemaRuleNote> uncheckedRules(const SchemaDocument& document);

// Whether the group holds against the document's top-level values. On a multi-valued field, ==
// must hold for every value and contains for some; on a single value, contains is a substring.
// The order symbols compare decimals and never hold for a value that is not one; an empty or
// unknown symbol never holds; "is null" holds for a field without value (or no such field).
bool dependGroupHolds(const DependGroup& group, const SchemaDocument& document);

}  // namespace kopirel
