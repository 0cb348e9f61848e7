#include "upload/schema_check.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cwctype>
#include <string_view>

#include <boost/regex.hpp>

#include "text/gbk.h"
#include "upload/schema_depend.h"
#include "upload/schema_number.h"

namespace kopirel {

namespace {

using schema_detail::Scope;

// ---- texts -----------------------------------------------------------------------------------

std::size_t codePointCount(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(
        utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The platform's byte length: ASCII counts 1, every other character 2.
std::size_t schemaByteCount(std::string_view utf8) {
    std::size_t n = 0;
    for (char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            ++n;
        } else if ((b & 0xC0) != 0x80) {
            n += 2;
        }
    }
    return n;
}

std::wstring utf8ToWide(std::string_view utf8) {
    std::wstring out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const int extra = b < 0x80             ? 0
                          : (b & 0xE0) == 0xC0 ? 1
                          : (b & 0xF0) == 0xE0 ? 2
                          : (b & 0xF8) == 0xF0 ? 3
                                               : -1;
        if (extra < 0 || i + extra >= utf8.size()) {
            out.push_back(L'\uFFFD');
            ++i;
            continue;
        }
        char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(utf8[i + k]);
            if ((c & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        out.push_back(ok ? static_cast<wchar_t>(cp) : L'\uFFFD');
        i += ok ? extra + 1 : 1;
    }
    return out;
}

// The platform writes its patterns for Java: \uXXXX becomes Perl's \x{XXXX}.
std::wstring javaPatternToPerl(const std::wstring& pattern) {
    std::wstring out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != L'\\' || i + 1 == pattern.size()) {
            out.push_back(pattern[i]);
            continue;
        }
        if (pattern[i + 1] == L'u' && i + 5 < pattern.size() &&
            std::all_of(pattern.begin() + i + 2, pattern.begin() + i + 6,
                        [](wchar_t c) { return std::iswxdigit(static_cast<std::wint_t>(c)) != 0; })) {
            out += L"\\x{" + pattern.substr(i + 2, 4) + L"}";
            i += 5;
            continue;
        }
        out.push_back(pattern[i]);
        out.push_back(pattern[i + 1]);
        ++i;
    }
    return out;
}

// True or false when the value matches the whole pattern; nullopt when the pattern cannot be used.
std::optional<bool> wholeMatch(std::string_view pattern, std::string_view value) {
    try {
        const boost::wregex re(javaPatternToPerl(utf8ToWide(pattern)), boost::regex::perl);
        return boost::regex_match(utf8ToWide(value), re);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<long long> ruleNumber(std::string_view text) {
    const std::string trimmed = trimBlanks(text);
    long long n = 0;
    const auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), n);
    if (ec != std::errc() || end != trimmed.data() + trimmed.size()) return std::nullopt;
    return n;
}

bool inclusive(const SchemaRule& rule) {
    return asciiLower(trimBlanks(rule.exProperty)) != "not include";
}

std::string quoted(std::string_view utf8) {
    return "“" + utf8ToGbk(utf8) + "”";
}

std::string displayName(const SchemaField& field) {
    return utf8ToGbk(field.name.empty() ? field.id : field.name);
}

std::string stripMarkup(std::string_view text) {
    std::string out;
    bool inTag = false;
    for (char c : text) {
        if (c == '<') {
            inTag = true;
        } else if (c == '>' && inTag) {
            inTag = false;
        } else if (!inTag) {
            out.push_back(c);
        }
    }
    return trimBlanks(out);
}

bool isValidDate(int y, int m, int d) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || m < 1 || m > 12 || d < 1) return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// "yyyy-MM-dd"; with `withTime` also " HH:mm:ss".
bool isDateText(std::string_view t, bool withTime) {
    const std::string_view shape = withTime ? "dddd-dd-dd dd:dd:dd" : "dddd-dd-dd";
    if (t.size() != shape.size()) return false;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (shape[i] == 'd' ? (t[i] < '0' || t[i] > '9') : t[i] != shape[i]) return false;
    const auto num = [&](std::size_t at, std::size_t len) {
        int n = 0;
        for (std::size_t i = at; i < at + len; ++i) n = n * 10 + (t[i] - '0');
        return n;
    };
    if (!isValidDate(num(0, 4), num(5, 2), num(8, 2))) return false;
    return !withTime || (num(11, 2) < 24 && num(14, 2) < 60 && num(17, 2) < 60);
}

bool fitsInteger(std::string_view text, bool wide) {
    if (!schema_detail::isIntegerText(text)) return false;
    const std::string_view min = wide ? "-9223372036854775808" : "-2147483648";
    const std::string_view max = wide ? "9223372036854775807" : "2147483647";
    return *schema_detail::compareDecimalText(text, min) >= 0 &&
           *schema_detail::compareDecimalText(text, max) <= 0;
}

bool isUrlText(std::string_view t) {
    if (t.empty() ||
        std::any_of(t.begin(), t.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n'; }))
        return false;
    const std::string lower = asciiLower(t);
    for (std::string_view prefix : {"http://", "https://", "//"})
        if (lower.size() > prefix.size() && lower.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

// The value type's complaint about a value, "" when it fits.
std::string valueTypeProblem(std::string_view type, std::string_view value) {
    if (type == "decimal") return schema_detail::isDecimalText(value) ? "" : "应为数字";
    if (type == "integer") return fitsInteger(value, false) ? "" : "应为整数";
    if (type == "long") return fitsInteger(value, true) ? "" : "应为整数";
    if (type == "date") return isDateText(value, false) ? "" : "应为日期，如2024-01-31";
    if (type == "time") return isDateText(value, true) ? "" : "应为时间，如2024-01-31 08:00:00";
    if (type == "url") return isUrlText(value) ? "" : "应为网址";
    return "";  // text, textarea, html and unknown types take any text
}

std::optional<std::uint64_t> unitBytes(std::string_view unit) {
    const std::string u = asciiLower(trimBlanks(unit));
    if (u.empty() || u == "kb" || u == "k") return 1024;
    if (u == "b" || u == "byte" || u == "bytes") return 1;
    if (u == "mb" || u == "m") return 1024 * 1024;
    if (u == "gb" || u == "g") return 1024ull * 1024 * 1024;
    return std::nullopt;
}

std::optional<ImageSize> parseImageSize(std::string_view text) {
    const std::string t = asciiLower(trimBlanks(text));
    const std::size_t x = t.find_first_of("x*");
    if (x == std::string::npos) return std::nullopt;
    const auto w = ruleNumber(std::string_view(t).substr(0, x));
    const auto h = ruleNumber(std::string_view(t).substr(x + 1));
    if (!w || !h) return std::nullopt;
    return ImageSize{static_cast<int>(*w), static_cast<int>(*h)};
}

std::string sizeText(const ImageSize& s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

// Where a field is: its path of ids and its name for the seller.
struct Place {
    std::string path;
    std::string name;  // GBK

    Place child(const SchemaField& field) const {
        return {path.empty() ? field.id : path + "/" + field.id,
                name.empty() ? displayName(field) : name + "/" + displayName(field)};
    }
    Place row(std::size_t index) const {
        return {path + "[" + std::to_string(index + 1) + "]", name + "第" + std::to_string(index + 1) + "行"};
    }
};

// ---- checking --------------------------------------------------------------------------------

class Checker {
public:
    explicit Checker(const SchemaCheckLookups& given) : lookups(given) {}

    std::vector<SchemaViolation> violations;

    // Each definition against its value field (the same object at the top level).
    void checkLevel(const std::vector<SchemaField>& definitions, const ComplexRow* row, const Scope& scope,
                    const Place& place) {
        for (const SchemaField& d : definitions) {
            const SchemaField* value = row ? row->find(d.id) : &d;
            checkField(d, value, scope, place.child(d));
        }
    }

private:
    const SchemaCheckLookups& lookups;

    void report(const Place& place, const SchemaRule* rule, std::string_view ruleName, std::string_view value,
                const std::string& text) {
        violations.push_back({place.path, place.name,
                              std::string(rule ? std::string_view(rule->name) : ruleName), utf8ToGbk(value),
                              place.name + "：" + text});
    }

    void checkField(const SchemaField& d, const SchemaField* v, const Scope& scope, const Place& place) {
        using schema_detail::flagHolds;
        if (d.type == SchemaFieldType::Label || flagHolds(d, SchemaRuleKind::Disable, scope)) return;
        const bool filled = v && v->hasValue();
        const bool required = flagHolds(d, SchemaRuleKind::Required, scope);
        const SchemaRule* requiredRule = d.rule(SchemaRuleKind::Required);

        if (d.type == SchemaFieldType::Complex) {
            if (!filled && !required) return;
            static const ComplexRow kEmptyRow;
            const ComplexRow& row = v && !v->rows.empty() ? v->rows.front() : kEmptyRow;
            const std::size_t before = violations.size();
            checkLevel(d.fields, &row, {&row.fields, &scope}, place);
            if (!filled && violations.size() == before)
                report(place, requiredRule, "requiredRule", "", "必须填写");
            return;
        }
        if (d.type == SchemaFieldType::MultiComplex) {
            if (!filled) {
                if (required) report(place, requiredRule, "requiredRule", "", "必须填写");
                return;
            }
            checkCount(d, v->rows.size(), scope, place, "行");
            for (std::size_t i = 0; i < v->rows.size(); ++i)
                checkLevel(d.fields, &v->rows[i], {&v->rows[i].fields, &scope}, place.row(i));
            return;
        }
        if (!filled) {
            if (required) report(place, requiredRule, "requiredRule", "", "必须填写");
            return;
        }
        std::vector<std::string_view> texts;
        for (const SchemaValue& value : v->values)
            if (!value.text.empty()) texts.push_back(value.text);
        if (isMultiValued(d.type)) checkCount(d, texts.size(), scope, place, "个");
        for (const SchemaRule& rule : d.rules) {
            if (!schema_detail::ruleApplies(rule, scope)) continue;
            for (std::string_view text : texts) checkValue(d, rule, text, place);
        }
        if (!d.options.empty()) {
            for (std::string_view text : texts) {
                const SchemaOption* option = d.option(text);
                if (!option ||
                    (option->dependGroup && !schema_detail::groupHolds(*option->dependGroup, scope)))
                    report(place, nullptr, "option", text, quoted(text) + "不是可选的值");
            }
        }
    }

    void checkCount(const SchemaField& d, std::size_t count, const Scope& scope, const Place& place,
                    const char* unit) {
        for (const SchemaRule& rule : d.rules) {
            const SchemaRuleKind kind = rule.kind();
            if (kind != SchemaRuleKind::MaxInputNum && kind != SchemaRuleKind::MinInputNum) continue;
            if (!schema_detail::ruleApplies(rule, scope)) continue;
            checkLimit(rule, kind == SchemaRuleKind::MaxInputNum, static_cast<long long>(count),
                       std::to_string(count), place, unit);
        }
    }

    // A count rule (input numbers, lengths) on `n`, which `value` stands for in the report.
    void checkLimit(const SchemaRule& rule, bool max, long long n, std::string_view value, const Place& place,
                    const char* unit) {
        const auto bound = ruleNumber(rule.value);
        if (!bound) return;
        const bool incl = inclusive(rule);
        if (max ? (incl ? n <= *bound : n < *bound) : (incl ? n >= *bound : n > *bound)) return;
        const std::string limit =
            std::string(max ? (incl ? "最多" : "必须少于") : (incl ? "至少" : "必须多于")) +
            std::to_string(*bound) + unit;
        report(place, &rule, "", value, limit + "（现在" + std::to_string(n) + unit + "）");
    }

    void checkValue(const SchemaField& d, const SchemaRule& rule, std::string_view text, const Place& place) {
        switch (rule.kind()) {
            case SchemaRuleKind::MaxLength:
            case SchemaRuleKind::MinLength:
                checkLength(rule, text, place);
                break;
            case SchemaRuleKind::MaxValue:
            case SchemaRuleKind::MinValue:
                checkBound(d, rule, text, place);
                break;
            case SchemaRuleKind::ValueType: {
                const std::string problem = valueTypeProblem(trimBlanks(rule.value), text);
                if (!problem.empty())
                    report(place, &rule, "", text, problem + "（现在" + quoted(text) + "）");
                break;
            }
            case SchemaRuleKind::Regex: {
                const auto matched = wholeMatch(rule.value, text);
                if (matched && !*matched)
                    report(place, &rule, "", text, "格式不对（现在" + quoted(text) + "）");
                break;
            }
            case SchemaRuleKind::MaxDecimalDigits:
            case SchemaRuleKind::MinDecimalDigits: {
                const auto digits = schema_detail::decimalDigits(text);
                const auto bound = ruleNumber(rule.value);
                if (!digits || !bound) break;
                const auto n = static_cast<long long>(*digits);
                const bool max = rule.kind() == SchemaRuleKind::MaxDecimalDigits;
                if (max ? n <= *bound : n >= *bound) break;
                report(place, &rule, "", text,
                       std::string(max ? "最多" : "至少") + std::to_string(*bound) + "位小数（现在" +
                           std::to_string(n) + "位）");
                break;
            }
            case SchemaRuleKind::MaxTargetSize:
            case SchemaRuleKind::MinTargetSize:
                checkFileSize(rule, text, place);
                break;
            case SchemaRuleKind::MaxImageSize:
            case SchemaRuleKind::MinImageSize:
                checkImageSize(rule, text, place);
                break;
            default:
                break;
        }
    }

    void checkLength(const SchemaRule& rule, std::string_view text, const Place& place) {
        const bool bytes = asciiLower(trimBlanks(rule.unit)) == "byte";
        const auto n = static_cast<long long>(bytes ? schemaByteCount(text) : codePointCount(text));
        checkLimit(rule, rule.kind() == SchemaRuleKind::MaxLength, n, text, place, bytes ? "字节" : "个字符");
    }

    void checkBound(const SchemaField& d, const SchemaRule& rule, std::string_view text, const Place& place) {
        const std::string bound = trimBlanks(rule.value);
        const auto cmp = schema_detail::compareDecimalText(text, bound);
        const bool max = rule.kind() == SchemaRuleKind::MaxValue;
        if (!cmp) {
            // A value that is no number: the valueTypeRule says so where there is one.
            if (schema_detail::isDecimalText(bound) && !d.rule(SchemaRuleKind::ValueType))
                report(place, &rule, "", text, "应为数字（现在" + quoted(text) + "）");
            return;
        }
        const bool incl = inclusive(rule);
        if (max ? (incl ? *cmp <= 0 : *cmp < 0) : (incl ? *cmp >= 0 : *cmp > 0)) return;
        const char* limit = max ? (incl ? "不能大于" : "必须小于") : (incl ? "不能小于" : "必须大于");
        report(place, &rule, "", text, limit + utf8ToGbk(bound) + "（现在" + utf8ToGbk(text) + "）");
    }

    void checkFileSize(const SchemaRule& rule, std::string_view text, const Place& place) {
        if (!lookups.fileBytes) return;
        const auto bound = ruleNumber(rule.value);
        const auto factor = unitBytes(rule.unit);
        if (!bound || !factor) return;
        const auto actual = lookups.fileBytes(std::string(text));
        if (!actual) return;
        const auto limit = static_cast<std::uint64_t>(*bound) * *factor;
        const bool max = rule.kind() == SchemaRuleKind::MaxTargetSize;
        if (max ? *actual <= limit : *actual >= limit) return;
        std::string unit = asciiUpper(trimBlanks(rule.unit));
        if (unit.empty()) unit = "KB";
        const std::uint64_t shown = (*actual + *factor - 1) / *factor;
        report(place, &rule, "", text,
               std::string(max ? "文件不能大于" : "文件不能小于") + std::to_string(*bound) + unit + "（现在" +
                   std::to_string(shown) + unit + "）");
    }

    void checkImageSize(const SchemaRule& rule, std::string_view text, const Place& place) {
        if (!lookups.imageSize) return;
        const auto bound = parseImageSize(rule.value);
        if (!bound) return;
        const auto actual = lookups.imageSize(std::string(text));
        if (!actual) return;
        const bool max = rule.kind() == SchemaRuleKind::MaxImageSize;
        const bool ok = max ? actual->width <= bound->width && actual->height <= bound->height
                            : actual->width >= bound->width && actual->height >= bound->height;
        if (ok) return;
        report(place, &rule, "", text,
               std::string(max ? "图片不能大于" : "图片不能小于") + sizeText(*bound) + "（现在" +
                   sizeText(*actual) + "）");
    }
};

// ---- defaults --------------------------------------------------------------------------------

int applyDefaultsToRow(const SchemaField& owner, ComplexRow& row, const Scope& outer);

// `value` is the field that takes the values: the definition itself at the top level.
int applyDefault(const SchemaField& d, SchemaField& value, const Scope& scope) {
    using schema_detail::flagHolds;
    if (d.type == SchemaFieldType::Label || flagHolds(d, SchemaRuleKind::Disable, scope)) return 0;
    int filled = 0;
    if (!value.hasValue() && flagHolds(d, SchemaRuleKind::Required, scope)) {
        if ((d.type == SchemaFieldType::Complex || d.type == SchemaFieldType::MultiComplex) &&
            !d.defaultRows.empty()) {
            value.rows = d.defaultRows;
            ++filled;
        } else if (!d.defaultValues.empty()) {
            value.setValues(d.defaultValues);
            ++filled;
        }
    }
    for (ComplexRow& row : value.rows) filled += applyDefaultsToRow(d, row, scope);
    return filled;
}

int applyDefaultsToRow(const SchemaField& owner, ComplexRow& row, const Scope& outer) {
    int filled = 0;
    for (const SchemaField& sub : owner.fields) {
        const Scope scope{&row.fields, &outer};
        SchemaField* value = row.find(sub.id);
        if (!value) {
            // Only a field that would take a default is added to the row.
            if (sub.defaultValues.empty() && sub.defaultRows.empty()) continue;
            if (!schema_detail::flagHolds(sub, SchemaRuleKind::Required, scope)) continue;
            value = &row.field(sub);
        }
        filled += applyDefault(sub, *value, {&row.fields, &outer});
    }
    return filled;
}

// ---- questions -------------------------------------------------------------------------------

bool hasDefault(const SchemaField& d) {
    return !d.defaultValues.empty() || !d.defaultRows.empty();
}

void askField(const SchemaField& d, const SchemaField* v, const Scope& scope, const Place& place,
              std::vector<SchemaQuestion>& out);

void askLevel(const std::vector<SchemaField>& definitions, const ComplexRow* row, const Scope& scope,
              const Place& place, std::vector<SchemaQuestion>& out) {
    for (const SchemaField& d : definitions)
        askField(d, row ? row->find(d.id) : &d, scope, place.child(d), out);
}

void askField(const SchemaField& d, const SchemaField* v, const Scope& scope, const Place& place,
              std::vector<SchemaQuestion>& out) {
    using schema_detail::flagHolds;
    if (d.type == SchemaFieldType::Label || flagHolds(d, SchemaRuleKind::Disable, scope) ||
        flagHolds(d, SchemaRuleKind::ReadOnly, scope))
        return;
    const bool filled = v && v->hasValue();
    const bool required = flagHolds(d, SchemaRuleKind::Required, scope);
    if (d.type == SchemaFieldType::Complex) {
        if (!filled && (!required || hasDefault(d))) return;
        static const ComplexRow kEmptyRow;
        const ComplexRow& row = v && !v->rows.empty() ? v->rows.front() : kEmptyRow;
        const std::size_t before = out.size();
        askLevel(d.fields, &row, {&row.fields, &scope}, place, out);
        if (filled || out.size() != before) return;
    } else if (filled || !required || hasDefault(d)) {
        return;
    }
    SchemaQuestion q;
    q.fieldPath = place.path;
    q.name = place.name;
    q.type = d.type;
    for (const SchemaOption& o : d.options)
        if (!o.dependGroup || schema_detail::groupHolds(*o.dependGroup, scope))
            q.options.push_back({utf8ToGbk(o.displayName), o.value});
    for (const SchemaRule& r : d.rules)
        if (r.kind() == SchemaRuleKind::Tip && schema_detail::ruleApplies(r, scope))
            q.tips.push_back(utf8ToGbk(stripMarkup(r.value)));
    out.push_back(std::move(q));
}

void noteLevel(const std::vector<SchemaField>& definitions, const Place& place,
               std::vector<SchemaRuleNote>& out) {
    for (const SchemaField& d : definitions) {
        const Place here = place.child(d);
        for (const SchemaRule& r : d.rules)
            if (r.kind() == SchemaRuleKind::Other)
                out.push_back({here.path, here.name, r.name, utf8ToGbk(r.value)});
        noteLevel(d.fields, here, out);
    }
}

}  // namespace

std::vector<SchemaViolation> checkSchemaDocument(const SchemaDocument& document,
                                                 const SchemaCheckLookups& lookups) {
    Checker checker(lookups);
    checker.checkLevel(document.fields, nullptr, {&document.fields, nullptr}, {});
    return std::move(checker.violations);
}

int applySchemaDefaults(SchemaDocument& document) {
    int filled = 0;
    const Scope scope{&document.fields, nullptr};
    for (SchemaField& field : document.fields) filled += applyDefault(field, field, scope);
    return filled;
}

std::vector<SchemaQuestion> emptyRequiredFields(const SchemaDocument& document) {
    std::vector<SchemaQuestion> out;
    askLevel(document.fields, nullptr, {&document.fields, nullptr}, {}, out);
    return out;
}

std::vector<SchemaRuleNote> uncheckedRules(const SchemaDocument& document) {
    std::vector<SchemaRuleNote> out;
    noteLevel(document.fields, {}, out);
    return out;
}

}  // namespace kopirel
