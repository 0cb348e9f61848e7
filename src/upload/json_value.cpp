#include "upload/json_value.h"

#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

namespace kopirel {
namespace {

const JsonValue& nullValue() {
    static const JsonValue none;
    return none;
}

using Members = std::vector<std::pair<std::string, JsonValue>>;

// Keeps each name of an object once, at its first place with its last value (what
// JsonValue::set does). Linear in the member count, so a document with very many members costs
// no quadratic time; a few members are simply compared with each other.
void mergeRepeatedNames(Members& fields) {
    std::size_t kept = 0;
    const auto keep = [&](std::size_t i) {
        if (i != kept) fields[kept] = std::move(fields[i]);
        return kept++;
    };
    if (fields.size() <= 16) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            std::size_t j = 0;
            while (j < kept && fields[j].first != fields[i].first) ++j;
            if (j < kept)
                fields[j].second = std::move(fields[i].second);
            else
                keep(i);
        }
    } else {
        // The names viewed are those of kept members, which stay where they are.
        std::unordered_map<std::string_view, std::size_t> placeOf;
        placeOf.reserve(fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const auto found = placeOf.find(fields[i].first);
            if (found != placeOf.end()) {
                fields[found->second].second = std::move(fields[i].second);
            } else {
                const std::size_t at = keep(i);
                placeOf.emplace(fields[at].first, at);
            }
        }
    }
    fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(kept), fields.end());
}

}  // namespace

// nlohmann-json's SAX events building the tree. Every value lands in the innermost open array or
// object (an object's members are appended as they come, and repeated names merged when it
// closes), so the open containers are a chain of pointers into the tree that stays valid: a
// container's element list grows only while it is the innermost one.
class JsonParser {
public:
    using Json = nlohmann::json;

    JsonValue& document() { return root; }

    bool null() { return place(JsonValue()); }
    bool boolean(bool value) { return place(JsonValue::makeBool(value)); }
    // The lexer hands an integer with a minus sign here and one without to number_unsigned, so
    // a zero here was written "-0". Any other integer has one decimal spelling only.
    bool number_integer(Json::number_integer_t value) {
        return place(JsonValue::makeNumber(value == 0 ? "-0" : std::to_string(value)));
    }
    bool number_unsigned(Json::number_unsigned_t value) {
        return place(JsonValue::makeNumber(std::to_string(value)));
    }
    // Decimals, exponents and integers too long for 64 bits come with the token's text. The
    // lexer writes the current locale's decimal point into it (for strtod), so that goes back to
    // "." (the only character of a number token that is no digit, sign or exponent mark).
    bool number_float(Json::number_float_t, const Json::string_t& token) {
        std::string digits = token;
        for (char& c : digits) {
            if ((c < '0' || c > '9') && c != '-' && c != '+' && c != 'e' && c != 'E') c = '.';
        }
        return place(JsonValue::makeNumber(std::move(digits)));
    }
    bool string(Json::string_t& value) { return place(JsonValue::makeString(std::move(value))); }
    bool binary(Json::binary_t&) { return false; }  // only the binary formats have these
    bool key(Json::string_t& name) {
        pendingKey = std::move(name);
        return true;
    }
    bool start_object(std::size_t) { return open(JsonValue::makeObject()); }
    bool start_array(std::size_t) { return open(JsonValue::makeArray()); }
    bool end_object() {
        mergeRepeatedNames(containers.back()->fields);
        containers.pop_back();
        return true;
    }
    bool end_array() {
        containers.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    JsonValue& add(JsonValue value) {
        if (containers.empty()) return root = std::move(value);
        JsonValue& parent = *containers.back();
        if (parent.type == JsonValue::Kind::Array) return parent.elements.emplace_back(std::move(value));
        return parent.fields.emplace_back(std::move(pendingKey), std::move(value)).second;
    }

    bool place(JsonValue value) {
        add(std::move(value));
        return true;
    }

    bool open(JsonValue container) {
        if (containers.size() >= static_cast<std::size_t>(kMaxJsonDepth)) return false;
        containers.push_back(&add(std::move(container)));
        return true;
    }

    JsonValue root;
    std::vector<JsonValue*> containers;
    std::string pendingKey;
};

JsonValue JsonValue::makeString(std::string text) {
    JsonValue v;
    v.type = Kind::String;
    v.scalar = std::move(text);
    return v;
}

JsonValue JsonValue::makeNumber(std::string digits) {
    JsonValue v;
    v.type = Kind::Number;
    v.scalar = std::move(digits);
    return v;
}

JsonValue JsonValue::makeBool(bool value) {
    JsonValue v;
    v.type = Kind::Bool;
    v.scalar = value ? "true" : "false";
    return v;
}

JsonValue JsonValue::makeArray() {
    JsonValue v;
    v.type = Kind::Array;
    return v;
}

JsonValue JsonValue::makeObject() {
    JsonValue v;
    v.type = Kind::Object;
    return v;
}

std::string JsonValue::text() const {
    return type == Kind::String || type == Kind::Number || type == Kind::Bool ? scalar : std::string();
}

const JsonValue& JsonValue::operator[](std::string_view name) const {
    for (const auto& [key, value] : fields) {
        if (key == name) return value;
    }
    return nullValue();
}

const JsonValue& JsonValue::at(std::string_view path) const {
    const JsonValue* current = this;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        current = &(*current)[path.substr(0, slash)];
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return *current;
}

JsonValue& JsonValue::set(std::string name, JsonValue value) {
    type = Kind::Object;
    for (auto& [key, existing] : fields) {
        if (key == name) return existing = std::move(value);
    }
    fields.emplace_back(std::move(name), std::move(value));
    return fields.back().second;
}

JsonValue& JsonValue::append(JsonValue value) {
    type = Kind::Array;
    elements.push_back(std::move(value));
    return elements.back();
}

std::string JsonValue::serialize() const {
    switch (type) {
        case Kind::Null:
            return "null";
        case Kind::Bool:
        case Kind::Number:
            return scalar;
        case Kind::String:
            return jsonQuote(scalar);
        case Kind::Array: {
            std::string out = "[";
            for (std::size_t i = 0; i < elements.size(); ++i) {
                if (i > 0) out += ',';
                out += elements[i].serialize();
            }
            return out + "]";
        }
        case Kind::Object: {
            std::string out = "{";
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (i > 0) out += ',';
                out += jsonQuote(fields[i].first);
                out += ':';
                out += fields[i].second.serialize();
            }
            return out + "}";
        }
    }
    return "null";
}

std::optional<JsonValue> parseJson(std::string_view text) {
    // nlohmann's lexer takes a NUL byte for the end of the input; well-formed JSON holds none (not
    // even inside a string), so one anywhere makes the text unreadable rather than cut short.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    // The SAX handler reports errors by returning false, so nothing is thrown; strict: the value
    // must be the whole text (blanks aside).
    JsonParser parser;
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &parser)) return std::nullopt;
    return std::move(parser.document());
}

std::string jsonQuote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

}  // namespace kopirel
