#include "upload/category_answers.h"

#include <system_error>

#include <nlohmann/json.hpp>

#include "text/gbk.h"
#include "text/native_path.h"
#include "upload/json_value.h"
#include "upload/upload_package.h"

namespace kopirel {
namespace {

// The values of one field's entry: a text, a list of texts, or an object with "value".
bool readValues(const JsonValue& entry, std::vector<std::string>& values) {
    const JsonValue& value = entry.isObject() ? entry["value"] : entry;
    if (value.isArray()) {
        for (const JsonValue& item : value.items()) {
            if (item.kind() != JsonValue::Kind::String && item.kind() != JsonValue::Kind::Number)
                return false;
            if (!item.text().empty()) values.push_back(item.text());
        }
        return true;
    }
    if (value.isNull()) return true;
    if (value.kind() != JsonValue::Kind::String && value.kind() != JsonValue::Kind::Number) return false;
    if (!value.text().empty()) values.push_back(value.text());
    return true;
}

}  // namespace

bool parseCategoryAnswers(std::string_view utf8Json, CategoryAnswerSet& answers, std::string& problem) {
    const std::optional<JsonValue> document = parseJson(utf8Json);
    if (!document || !document->isObject()) {
        problem = "不是JSON格式的类目必填项回答";
        return false;
    }
    const JsonValue& categories =
        (*document)["categories"].isObject() ? (*document)["categories"] : *document;
    CategoryAnswerSet read;
    for (const auto& [cid, fields] : categories.members()) {
        if (cid.empty() || !std::ranges::all_of(cid, [](char c) { return c >= '0' && c <= '9'; }) ||
            !fields.isObject()) {
            problem = "类目必填项回答中的类目“" + utf8ToGbk(cid) + "”不是类目ID及其回答";
            return false;
        }
        for (const auto& [path, entry] : fields.members()) {
            std::vector<std::string> values;
            if (path.empty() || !readValues(entry, values)) {
                problem = "类目" + cid + "的回答“" + utf8ToGbk(path) + "”无法识别";
                return false;
            }
            if (!values.empty()) read[cid][path] = std::move(values);
        }
    }
    for (auto& [cid, fields] : read) {
        for (auto& [path, values] : fields) answers[cid][path] = std::move(values);
    }
    return true;
}

std::string categoryQuestionsFileText(const std::vector<CategoryQuestions>& categories) {
    nlohmann::ordered_json out;
    // Sources are compiled to GBK: the file's texts are converted.
    out[gbkToUtf8("说明")] = gbkToUtf8(
        "请在每个字段的 value 中填写回答（有 options 的填写其中一个 value），然后用“kopirel-cli upload "
        "--answers 本文件 数据包”再次上传；也可以在程序的“类目必填项”窗口中回答。");
    nlohmann::ordered_json& byCategory = out["categories"];
    byCategory = nlohmann::ordered_json::object();
    for (const CategoryQuestions& category : categories) {
        nlohmann::ordered_json& fields = byCategory[category.cid];
        fields = nlohmann::ordered_json::object();
        for (const SchemaQuestion& question : category.questions) {
            nlohmann::ordered_json field;
            field["name"] = gbkToUtf8(question.name);
            field["type"] = std::string(schemaFieldTypeName(question.type));
            if (!question.options.empty()) {
                nlohmann::ordered_json options = nlohmann::ordered_json::array();
                for (const SchemaQuestionOption& option : question.options)
                    options.push_back({{"value", option.value}, {"name", gbkToUtf8(option.displayName)}});
                field["options"] = std::move(options);
            }
            if (!question.tips.empty()) {
                nlohmann::ordered_json tips = nlohmann::ordered_json::array();
                for (const std::string& tip : question.tips) tips.push_back(gbkToUtf8(tip));
                field["tips"] = std::move(tips);
            }
            field["value"] =
                isMultiValued(question.type) ? nlohmann::ordered_json::array() : nlohmann::ordered_json("");
            fields[question.fieldPath] = std::move(field);
        }
    }
    // Texts that are no UTF-8 are replaced rather than thrown over.
    return out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string questionsPathFor(std::string_view packagePath) {
    return packagePathStem(packagePath) + ".upload-questions.json";
}

CategoryAnswerStore::CategoryAnswerStore(const std::filesystem::path& home)
    : file(home / "category-answers.json") {}

bool CategoryAnswerStore::load(std::string& problem) {
    kept.clear();
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return true;
    std::string bytes;
    if (!readFileWhole(file, bytes)) {
        problem = "类目必填项回答无法读取：" + gbkPathText(file);
        return false;
    }
    if (!parseCategoryAnswers(bytes, kept, problem)) {
        problem += "：" + gbkPathText(file);
        kept.clear();
        return false;
    }
    return true;
}

const FieldAnswers* CategoryAnswerStore::answersFor(const std::string& cid) const {
    const auto it = kept.find(cid);
    return it == kept.end() ? nullptr : &it->second;
}

bool CategoryAnswerStore::merge(const CategoryAnswerSet& answers, std::string& problem) {
    CategoryAnswerSet merged = kept;
    for (const auto& [cid, fields] : answers) {
        for (const auto& [path, values] : fields) {
            if (!values.empty()) merged[cid][path] = values;
        }
    }
    nlohmann::ordered_json out;
    nlohmann::ordered_json& byCategory = out["categories"];
    byCategory = nlohmann::ordered_json::object();
    for (const auto& [cid, fields] : merged) {
        nlohmann::ordered_json& entry = byCategory[cid];
        entry = nlohmann::ordered_json::object();
        for (const auto& [path, values] : fields) {
            entry[path] =
                values.size() == 1 ? nlohmann::ordered_json(values.front()) : nlohmann::ordered_json(values);
        }
    }
    if (!writeFileWhole(file,
                        out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n")) {
        problem = "类目必填项回答无法保存：" + gbkPathText(file);
        return false;
    }
    kept = std::move(merged);
    return true;
}

}  // namespace kopirel
