#include "upload/json_value.h"

#include <cstdio>

#include "text/gbk.h"

namespace kopirel {
namespace {

const JsonValue& nullValue() {
    static const JsonValue none;
    return none;
}

}  // namespace

class JsonParser {
public:
    explicit JsonParser(std::string_view text) : in(text) {}

    std::optional<JsonValue> document() {
        JsonValue value;
        if (!parseValue(value, 0)) return std::nullopt;
        skipBlanks();
        if (pos != in.size()) return std::nullopt;
        return value;
    }

private:
    void skipBlanks() {
        while (pos < in.size() && (in[pos] == ' ' || in[pos] == '\t' || in[pos] == '\r' || in[pos] == '\n'))
            ++pos;
    }

    bool literal(std::string_view word) {
        if (in.substr(pos, word.size()) != word) return false;
        pos += word.size();
        return true;
    }

    bool hex4(unsigned& code) {
        if (pos + 4 > in.size()) return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = in[pos++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    bool parseString(std::string& out) {
        if (pos >= in.size() || in[pos] != '"') return false;
        ++pos;
        while (pos < in.size()) {
            const char c = in[pos++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos >= in.size()) return false;
            const char e = in[pos++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    unsigned code = 0;
                    if (!hex4(code)) return false;
                    if (code >= 0xD800 && code < 0xDC00 && literal("\\u")) {
                        unsigned low = 0;
                        if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xD800 && code < 0xE000) {
                        code = '?';  // a lone surrogate names no character
                    }
                    appendUtf8(out, static_cast<char32_t>(code));
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }

    bool parseNumber(std::string& out) {
        const std::size_t start = pos;
        if (pos < in.size() && in[pos] == '-') ++pos;
        std::size_t digits = 0;
        while (pos < in.size() && ((in[pos] >= '0' && in[pos] <= '9') || in[pos] == '.' || in[pos] == 'e' ||
                                   in[pos] == 'E' || in[pos] == '+' || in[pos] == '-')) {
            if (in[pos] >= '0' && in[pos] <= '9') ++digits;
            ++pos;
        }
        if (digits == 0) return false;
        out.assign(in.substr(start, pos - start));
        return true;
    }

    bool parseValue(JsonValue& value, int depth) {
        if (depth > kMaxJsonDepth) return false;
        skipBlanks();
        if (pos >= in.size()) return false;
        const char c = in[pos];
        if (c == '{') {
            ++pos;
            value.type = JsonValue::Kind::Object;
            skipBlanks();
            if (pos < in.size() && in[pos] == '}') return ++pos, true;
            for (;;) {
                skipBlanks();
                std::string name;
                if (!parseString(name)) return false;
                skipBlanks();
                if (pos >= in.size() || in[pos++] != ':') return false;
                JsonValue member;
                if (!parseValue(member, depth + 1)) return false;
                value.set(std::move(name), std::move(member));
                skipBlanks();
                if (pos >= in.size()) return false;
                if (in[pos] == ',') {
                    ++pos;
                    continue;
                }
                if (in[pos] == '}') return ++pos, true;
                return false;
            }
        }
        if (c == '[') {
            ++pos;
            value.type = JsonValue::Kind::Array;
            skipBlanks();
            if (pos < in.size() && in[pos] == ']') return ++pos, true;
            for (;;) {
                JsonValue element;
                if (!parseValue(element, depth + 1)) return false;
                value.elements.push_back(std::move(element));
                skipBlanks();
                if (pos >= in.size()) return false;
                if (in[pos] == ',') {
                    ++pos;
                    continue;
                }
                if (in[pos] == ']') return ++pos, true;
                return false;
            }
        }
        if (c == '"') {
            value.type = JsonValue::Kind::String;
            return parseString(value.scalar);
        }
        if (literal("true")) return value = JsonValue::makeBool(true), true;
        if (literal("false")) return value = JsonValue::makeBool(false), true;
        if (literal("null")) return true;
        value.type = JsonValue::Kind::Number;
        return parseNumber(value.scalar);
    }

    std::string_view in;
    std::size_t pos = 0;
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
    return JsonParser(text).document();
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
