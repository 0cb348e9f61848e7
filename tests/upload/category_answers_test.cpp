// The seller's answers to categories' questions: the answers file in its forms, the questions file
// an upload writes and its way back as answers, and what the home keeps between uploads.

#include "upload/category_answers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "text/gbk.h"
#include "text/native_path.h"

namespace kopirel {
namespace {

TEST(CategoryAnswers, ReadsEveryFormAndRefusesWhatIsNoAnswersFile) {
    CategoryAnswerSet answers;
    std::string problem;
    // Sources are GBK: the file's text is made UTF-8 as files are.
    ASSERT_TRUE(parseCategoryAnswers(gbkToUtf8(R"({"categories": {"50012959": {
        "prop_122216547": "SC10633010000001",
        "prop_21541": ["6", ""],
        "location/prov": {"name": "x", "value": "浙江"},
        "empty": "", "blank": {"value": []}}}})"),
                                     answers, problem))
        << utf8ToGbk(problem);
    const FieldAnswers& honey = answers.at("50012959");
    EXPECT_EQ(honey.at("prop_122216547"), std::vector<std::string>{"SC10633010000001"});
    EXPECT_EQ(honey.at("prop_21541"), std::vector<std::string>{"6"});
    EXPECT_EQ(honey.at("location/prov"), std::vector<std::string>{gbkToUtf8("浙江")});
    EXPECT_FALSE(honey.count("empty") || honey.count("blank"));

    // Without the "categories" wrapper, numbers as values.
    CategoryAnswerSet bare;
    ASSERT_TRUE(parseCategoryAnswers(R"({"50010850": {"quantity": 5}})", bare, problem));
    EXPECT_EQ(bare.at("50010850").at("quantity"), std::vector<std::string>{"5"});

    for (const char* bad :
         {"", "[1]", R"({"abc": {"x": "1"}})", R"({"50010850": "x"})",
          R"({"50010850": {"x": {"value": {"deep": 1}}}})", R"({"50010850": {"x": [[1]]}})"}) {
        CategoryAnswerSet none;
        std::string why;
        EXPECT_FALSE(parseCategoryAnswers(bad, none, why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
}

TEST(CategoryAnswers, QuestionsFileFilledInIsAnAnswersFile) {
    CategoryQuestions honey;
    honey.cid = "50012959";
    honey.rows = 2;
    SchemaQuestion licence{
        "prop_122216547", "生产许可证编号", SchemaFieldType::Input, {}, {"如SC10633010000001"}};
    SchemaQuestion shelfLife{
        "prop_21541", "保质期", SchemaFieldType::SingleCheck, {{"6个月", "6"}, {"12个月", "12"}}, {}};
    honey.questions = {licence, shelfLife};
    const std::string text = categoryQuestionsFileText({honey});
    // UTF-8 with the names and options for the seller to read.
    EXPECT_NE(text.find(gbkToUtf8("生产许可证编号")), std::string::npos);
    EXPECT_NE(text.find(gbkToUtf8("12个月")), std::string::npos);

    CategoryAnswerSet unanswered;
    std::string problem;
    ASSERT_TRUE(parseCategoryAnswers(text, unanswered, problem));
    EXPECT_TRUE(unanswered.empty());  // every value still empty

    std::string filled = text;
    const std::string empty = "\"value\": \"\"";
    filled.replace(filled.find(empty), empty.size(), "\"value\": \"SC10633010000001\"");
    filled.replace(filled.find(empty), empty.size(), "\"value\": \"12\"");
    CategoryAnswerSet answers;
    ASSERT_TRUE(parseCategoryAnswers(filled, answers, problem));
    EXPECT_EQ(answers.at("50012959").at("prop_122216547"), std::vector<std::string>{"SC10633010000001"});
    EXPECT_EQ(answers.at("50012959").at("prop_21541"), std::vector<std::string>{"12"});
}

TEST(CategoryAnswers, HomeKeepsAnswersAcrossMergesAndRefusesABrokenFile) {
    const auto home =
        std::filesystem::temp_directory_path() / ("kopirel-answers-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    std::string problem;
    {
        CategoryAnswerStore store(home);
        ASSERT_TRUE(store.load(problem));  // no file yet: no answers
        EXPECT_EQ(store.answersFor("50012959"), nullptr);
        ASSERT_TRUE(store.merge({{"50012959", {{"prop_21541", {"6"}}, {"prop_1", {"a", "b"}}}}}, problem));
        ASSERT_TRUE(
            store.merge({{"50012959", {{"prop_21541", {"12"}}}}, {"50010850", {{"x", {"y"}}}}}, problem));
    }
    CategoryAnswerStore again(home);
    ASSERT_TRUE(again.load(problem));
    ASSERT_NE(again.answersFor("50012959"), nullptr);
    EXPECT_EQ(again.answersFor("50012959")->at("prop_21541"), std::vector<std::string>{"12"});
    EXPECT_EQ(again.answersFor("50012959")->at("prop_1"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(again.answersFor("50010850")->at("x"), std::vector<std::string>{"y"});

    std::ofstream(again.path()) << "{broken";
    CategoryAnswerStore broken(home);
    EXPECT_FALSE(broken.load(problem));
    EXPECT_NE(problem.find(gbkPathText(again.path())), std::string::npos);
    std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace kopirel
