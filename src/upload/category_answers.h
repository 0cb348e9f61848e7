#pragma once
// The seller's answers to a category's questions: the required fields of its rule document that no
// package row can fill ("类目必填项"), answered once per category and kept in the program's home
// ("category-answers.json"), so that every later upload of the category's rows uses them.
//
// The answers file, the one `kopirel-cli upload --answers FILE` takes and the home keeps, is UTF-8
// JSON: categories by id, each mapping a field path to its value or values:
//   {"categories": {"50012959": {"prop_122216547": "SC10633010000001", "prop_21541": ["6"]}}}
// A field may also be an object with a "value" member, the form of the questions file an upload
// writes beside a package whose rows wait for answers ("NAME.upload-questions.json"), so that the
// seller fills in the values of that file and hands it back as it is. Empty values are no answer.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "upload/schema_check.h"

namespace kopirel {

// Field path -> values, UTF-8 as they go into the document.
using FieldAnswers = std::map<std::string, std::vector<std::string>>;
// Category id -> its answers.
using CategoryAnswerSet = std::map<std::string, FieldAnswers>;

// The questions of one category, for the seller.
struct CategoryQuestions {
    std::string cid;
    std::vector<SchemaQuestion> questions;
    std::vector<SchemaRuleNote> notes;  // the rules the program does not check, to show with them
    int rows = 0;                       // the package rows that wait for the answers
};

// The answers in the text of an answers or questions file; false with the reason (GBK) when it is
// no such file.
bool parseCategoryAnswers(std::string_view utf8Json, CategoryAnswerSet& answers, std::string& problem);

// The questions file's text: per category its questions with their names, options and tips, each
// with an empty "value" for the seller to fill in.
std::string categoryQuestionsFileText(const std::vector<CategoryQuestions>& categories);

// "NAME.upload-questions.json" beside the package.
std::string questionsPathFor(std::string_view packagePath);

// The answers kept in the home. Not shared between threads: load at the start of an upload.
class CategoryAnswerStore {
public:
    explicit CategoryAnswerStore(const std::filesystem::path& home);

    // Reads the kept answers; a missing file is no answers. False with the reason (GBK) when the
    // file cannot be read or is no answers file.
    bool load(std::string& problem);
    // The answers of a category; nullptr when there are none.
    const FieldAnswers* answersFor(const std::string& cid) const;
    const CategoryAnswerSet& all() const { return kept; }
    // Adds `answers` to the kept ones (an answer replaces the kept answer of its field) and writes
    // the file; false with the reason (GBK) when it cannot be written.
    bool merge(const CategoryAnswerSet& answers, std::string& problem);

    // The file: HOME/category-answers.json.
    const std::filesystem::path& path() const { return file; }

private:
    std::filesystem::path file;
    CategoryAnswerSet kept;
};

}  // namespace kopirel
