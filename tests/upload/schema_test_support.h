#pragma once
// What the item-document tests share: UTF-8 fixtures from u8 literals (they stay UTF-8 under the
// engine's GBK literals) and reading them into a document.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "upload/item_schema.h"

namespace kopirel::test {

// A u8"..." literal as the UTF-8 bytes of a document.
inline std::string utf8(std::u8string_view text) {
    return std::string(text.begin(), text.end());
}

// The document of a UTF-8 text; one that does not read fails the test (and is empty).
inline SchemaDocument parse(std::string_view text) {
    std::string error;
    auto document = readSchemaDocument(text, &error);
    EXPECT_TRUE(document.has_value()) << error;
    return document ? *document : SchemaDocument{};
}

inline SchemaDocument parse(std::u8string_view text) {
    return parse(utf8(text));
}

// The texts of a field's values, in order; none for a field that is not there.
inline std::vector<std::string> valueTexts(const SchemaField* field) {
    std::vector<std::string> out;
    if (field)
        for (const SchemaValue& v : field->values) out.push_back(v.text);
    return out;
}

}  // namespace kopirel::test
