#pragma once
// JSON values for the open platform's answers, the token endpoint's answer and the upload
// journal. Reading is nlohmann-json's strict parser (RFC 8259: no "+1", ".5", "1.2.3", no
// trailing text) feeding this tree. Strings stay UTF-8 as they arrive (the caller converts to GBK
// where it needs to), \uXXXX escapes and surrogate pairs become UTF-8; a document with invalid
// UTF-8 or a lone surrogate escape is unreadable. A number keeps its text as written, so a
// 20-digit item id or a price "12.50" reads back unchanged. Input from outside is bounded: more
// than kMaxJsonDepth arrays and objects open at once, or any syntax error, makes the whole
// document unreadable.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kopirel {

inline constexpr int kMaxJsonDepth = 64;

class JsonValue {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    JsonValue() = default;
    static JsonValue makeString(std::string text);
    static JsonValue makeNumber(std::string digits);
    static JsonValue makeBool(bool value);
    static JsonValue makeArray();
    static JsonValue makeObject();

    Kind kind() const { return type; }
    bool isNull() const { return type == Kind::Null; }
    bool isObject() const { return type == Kind::Object; }
    bool isArray() const { return type == Kind::Array; }

    // A string's bytes, a number's digits as written, "true"/"false"; "" for the rest.
    std::string text() const;
    // The member `name` of an object; a null value when there is none (or this is no object).
    const JsonValue& operator[](std::string_view name) const;
    // Follows "a/b/c" through objects.
    const JsonValue& at(std::string_view path) const;
    const std::vector<JsonValue>& items() const { return elements; }
    const std::vector<std::pair<std::string, JsonValue>>& members() const { return fields; }

    // Building (objects keep the order of insertion; a name set twice keeps its first place).
    JsonValue& set(std::string name, JsonValue value);
    JsonValue& append(JsonValue value);

    // The compact JSON text.
    std::string serialize() const;

private:
    friend class JsonParser;
    Kind type = Kind::Null;
    std::string scalar;
    std::vector<JsonValue> elements;
    std::vector<std::pair<std::string, JsonValue>> fields;
};

// The document, or nullopt when the text is not one well-formed JSON value.
std::optional<JsonValue> parseJson(std::string_view text);

// `text` as a JSON string literal, quotes included; bytes >= 0x80 pass unchanged.
std::string jsonQuote(std::string_view text);

}  // namespace kopirel
