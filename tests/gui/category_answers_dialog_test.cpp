// The dialog "类目必填项": per category the questions as controls with their tips and the rules the
// program does not check; "保存回答" hands over what was answered (the options' values, UTF-8),
// leaving out what was not, and the dialog fits a small screen however many questions there are.

#include "ui/category_answers_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "ui/qt_text.h"

namespace kopirel {
namespace {

// The literals in this file are UTF-8, so they pass through QString before toGbk turns them into
// the GBK bytes the dialog is given for names and tips.
std::string gbk(const char* utf8Text) {
    return toGbk(QString::fromUtf8(utf8Text));
}

// A question as the rule document gives it: names and tips GBK, option values UTF-8.
SchemaQuestion question(const char* path, const char* name, SchemaFieldType type,
                        std::vector<std::pair<const char*, const char*>> options = {},
                        std::vector<const char*> tips = {}) {
    // Options and tips start empty and are filled below. Only the shown half of an option is
    // converted; its value keeps its UTF-8 bytes, because the expected answer sets compare against
    // exactly those.
    SchemaQuestion q{path, gbk(name), type, {}, {}};
    for (const auto& [shown, value] : options) q.options.push_back({gbk(shown), value});
    for (const char* tip : tips) q.tips.push_back(gbk(tip));
    return q;
}

// Every note carries the same third member. The label text the tests expect is built from the name
// and the text alone, "销售规格：SKU与类目销售属性必须匹配".
SchemaRuleNote note(const char* path, const char* name, const char* text) {
    return {path, gbk(name), "775943417_1", gbk(text)};
}

// The order of the questions matters: the layout test measures the first field's tip against the
// second field, and the notes against the last. Only the first question has a tip, so a search for
// a tip label in this box has one possible match. The rows are the count in the box title.
CategoryQuestions honey(int rows = 3) {
    return {"50012959",
            {question("prop_122216547", "生产许可证编号", SchemaFieldType::Input, {},
                      {"请填写食品生产许可证编号，如SC10633010000001"}),
             question("prop_21541", "保质期", SchemaFieldType::SingleCheck,
                      {{"3个月", "3"}, {"6个月", "6"}, {"12个月", "12"}, {"18个月", "18"}, {"24个月", "24"}}),
             question("prop_148242406", "配料表", SchemaFieldType::Input)},
            {note("sku", "销售规格", "SKU与类目销售属性必须匹配")},
            rows};
}

// Each option's name differs from its value (浙江 against 浙江省), so a test can tell which of the two
// is shown and which is handed over. There are no notes, which lets the absence of a notes label
// be checked.
CategoryQuestions tea(int rows = 2) {
    return {"50008163",
            {question("prop_20021", "茶叶产地", SchemaFieldType::MultiCheck,
                      {{"浙江", "浙江省"}, {"福建", "福建省"}, {"云南", "云南省"}, {"安徽", "安徽省"}}),
             question("prop_122276315", "包装方式", SchemaFieldType::MultiInput)},
            {},
            rows};
}

CategoryQuestions rice() {
    return {"50016422", {question("prop_1637", "大米产地", SchemaFieldType::Input)}, {}, 1};
}

class CategoryAnswersDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The dialog is also the connection's context, and everything runs on one thread, so the
        // slot runs inside the emit. That is why the tests can look at what was received straight
        // after a click.
        QObject::connect(&dialog, &CategoryAnswersDialog::answered, &dialog,
                         [this](const CategoryAnswerSet& answers) { received.push_back(answers); });
    }

    // The result is null both when the category has no such field and when its control is of
    // another class. The check is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value, so the test goes on after a failure.
    template <typename W>
    W* editor(const char* cid, const char* path) {
        auto* widget = qobject_cast<W*>(dialog.fieldEditor(cid, path));
        EXPECT_NE(widget, nullptr) << cid << " " << path;
        return widget;
    }
    void check(QListWidget* list, const char* shown) {
        const auto items = list->findItems(QString::fromUtf8(shown), Qt::MatchExactly);
        // Exactly one match is required before front() is used, since the list of matches may be
        // empty. A failure here leaves only this helper, not the test that called it.
        ASSERT_EQ(items.size(), 1) << shown;
        items.front()->setCheckState(Qt::Checked);
    }

    CategoryAnswersDialog dialog;
    std::vector<CategoryAnswerSet> received;
};

TEST_F(CategoryAnswersDialogTest, savesTheOptionValuesAndLeavesUnansweredFieldsOut) {
    dialog.present({honey(), tea(), rice()});
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("类目必填项"));

    // The spaces around the number must be gone from the saved answer.
    editor<QLineEdit>("50012959", "prop_122216547")->setText(QStringLiteral("  SC10633010000001 "));
    auto* shelfLife = editor<QComboBox>("50012959", "prop_21541");
    ASSERT_NE(shelfLife, nullptr);
    EXPECT_EQ(shelfLife->currentData().toString(), QString());  // nothing chosen until the seller chooses
    // findText gives -1 for a name that is not there, which would select nothing and leave
    // prop_21541 out of the answers.
    shelfLife->setCurrentIndex(shelfLife->findText(QStringLiteral("6个月")));
    auto* origin = editor<QListWidget>("50008163", "prop_20021");
    ASSERT_NE(origin, nullptr);
    // 云南 is ticked before 福建, yet the expected answer has 福建省 first, as the options are listed.
    check(origin, "云南");
    check(origin, "福建");
    // Both the full-width and the ASCII comma separate values. The pieces are 罐装, 袋装, a blank, 礼盒
    // and an empty end; the two without text are dropped, which leaves three values.
    editor<QLineEdit>("50008163", "prop_122276315")->setText(QStringLiteral("罐装，袋装, ，礼盒,"));
    // 配料表 and the whole rice category stay unanswered.

    dialog.saveButton()->click();
    ASSERT_EQ(received.size(), 1u);
    // Unanswered fields and categories are absent altogether; an entry with an empty list of
    // values would make the comparison fail.
    const CategoryAnswerSet expected{
        {"50012959", {{"prop_122216547", {"SC10633010000001"}}, {"prop_21541", {"6"}}}},
        {"50008163", {{"prop_20021", {"福建省", "云南省"}}, {"prop_122276315", {"罐装", "袋装", "礼盒"}}}}};
    EXPECT_EQ(received.front(), expected);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(CategoryAnswersDialogTest, showsTheCategoriesWithTheirTipsAndNotes) {
    dialog.present({honey(), tea()});
    EXPECT_TRUE(dialog.headingLabel()->text().contains(
        QStringLiteral("回答会保存，以后上传这些类目的宝贝时自动使用")));
    QGroupBox* honeyBox = dialog.categoryBox("50012959");
    ASSERT_NE(honeyBox, nullptr);
    EXPECT_EQ(honeyBox->title(), QStringLiteral("类目 50012959（3 个宝贝等待回答）"));
    ASSERT_NE(dialog.categoryBox("50008163"), nullptr);
    EXPECT_EQ(dialog.categoryBox("50008163")->title(), QStringLiteral("类目 50008163（2 个宝贝等待回答）"));

    QStringList labels;
    for (const QLabel* label : honeyBox->findChildren<QLabel*>())
        if (label->isVisible()) labels << label->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("生产许可证编号："))) << labels.join(u'|').toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("请填写食品生产许可证编号，如SC10633010000001")));
    EXPECT_TRUE(labels.contains(QStringLiteral("平台还会检查：\n· 销售规格：SKU与类目销售属性必须匹配")))
        << labels.join(u'|').toStdString();
    // The tip sits under its own field, the notes after the category's last field.
    const auto* tip = honeyBox->findChild<QLabel*>(QStringLiteral("fieldTip"));
    const auto* notes = honeyBox->findChild<QLabel*>(QStringLiteral("categoryNotes"));
    ASSERT_TRUE(tip && notes);
    // A widget's own y() counts from its parent, so positions are mapped into the category box
    // before they are compared.
    const auto top = [honeyBox](const QWidget* w) { return w->mapTo(honeyBox, QPoint(0, 0)).y(); };
    EXPECT_GT(top(tip), top(dialog.fieldEditor("50012959", "prop_122216547")));
    EXPECT_LT(top(tip), top(dialog.fieldEditor("50012959", "prop_21541")));
    EXPECT_GT(top(notes), top(dialog.fieldEditor("50012959", "prop_148242406")));
    // A category without notes lists none; the options show their names, not their values.
    EXPECT_EQ(dialog.categoryBox("50008163")->findChild<QLabel*>(QStringLiteral("categoryNotes")), nullptr);
    auto* origin = editor<QListWidget>("50008163", "prop_20021");
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(origin->item(0)->text(), QStringLiteral("浙江"));
}

TEST_F(CategoryAnswersDialogTest, noAnswerOrCancelClosesWithoutAnswers) {
    dialog.present({honey(), tea()});
    dialog.saveButton()->click();  // nothing answered: nothing asked, nothing handed over
    EXPECT_FALSE(dialog.isVisible());
    // The same dialog is presented again after closing, and the check at the end covers both
    // rounds.
    dialog.present({honey(), tea()});
    editor<QLineEdit>("50012959", "prop_148242406")->setText(QStringLiteral("蜂蜜"));
    dialog.cancelButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(received.empty());
}

TEST_F(CategoryAnswersDialogTest, aNewPresentReplacesTheQuestionsShown) {
    dialog.present({honey(), tea()});
    editor<QLineEdit>("50012959", "prop_122216547")->setText(QStringLiteral("SC10633010000001"));
    // The dialog is still open with text typed in it, so the old controls and their answers must
    // go together.
    dialog.present({rice()});
    EXPECT_EQ(dialog.categoryBox("50012959"), nullptr);
    EXPECT_EQ(dialog.fieldEditor("50012959", "prop_122216547"), nullptr);
    EXPECT_TRUE(dialog.answers().empty());
    editor<QLineEdit>("50016422", "prop_1637")->setText(QStringLiteral("五常"));
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_EQ(dialog.answers(), (CategoryAnswerSet{{"50016422", {{"prop_1637", {"五常"}}}}}));
}

TEST_F(CategoryAnswersDialogTest, manyQuestionsScrollInsideTheFreeScreen) {
    CategoryQuestions many = honey(40);
    for (int i = 0; i < 30; ++i) {
        // The paths run from prop_9000 to prop_9029, so each added question has its own key
        // although the names are the same.
        const std::string path = "prop_" + std::to_string(9000 + i);
        many.questions.push_back(question(path.c_str(), "产品规格", SchemaFieldType::Input, {},
                                          {"按包装上的标注填写，一行写不下时会自动换行显示全部提示文字"}));
    }
    dialog.present({many, tea()});
    // Pending layout and resize events must be handled before sizes are measured.
    QApplication::processEvents();
    const QRect free = dialog.screen()->availableGeometry();
    EXPECT_LE(dialog.frameGeometry().height(), free.height());
    EXPECT_LE(dialog.frameGeometry().width(), free.width());
    // The save button has to lie wholly inside the dialog, so it stays reachable while the
    // questions scroll.
    EXPECT_TRUE(dialog.rect().contains(
        QRect(dialog.saveButton()->mapTo(&dialog, QPoint(0, 0)), dialog.saveButton()->size())));
    EXPECT_GT(dialog.scrollArea()->verticalScrollBar()->maximum(), 0);
    // A few questions take no more room than they need.
    dialog.present({rice()});
    QApplication::processEvents();
    // The dialog was tall a moment ago, so this also shows that it shrinks again.
    EXPECT_LT(dialog.height(), free.height() / 2);
    EXPECT_EQ(dialog.scrollArea()->verticalScrollBar()->maximum(), 0);  // and all of it shows
}

// The README's picture of the dialog, written only when asked for on a real display:
//   KOPIREL_SCREENSHOT_DIR=docs/screenshots xvfb-run -a -s "-screen 0 1280x1024x24"
//     env QT_QPA_PLATFORM=xcb BUILD/tests/gui/kopirel_gui_tests --gtest_filter=CategoryAnswersScreenshot.*
TEST(CategoryAnswersScreenshot, writesCategoryAnswersPng) {
    const char* folder = std::getenv("KOPIREL_SCREENSHOT_DIR");
    if (!folder) GTEST_SKIP() << "KOPIREL_SCREENSHOT_DIR not set";
    QFont font = QApplication::font();
    // The program's own family stays as the second choice for characters the first one lacks.
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), font.family()});
    QApplication::setFont(font);
    CategoryQuestions tea{"50008163",
                          {question("prop_20021", "茶叶产地", SchemaFieldType::MultiCheck,
                                    {{"浙江", "浙江省"},
                                     {"福建", "福建省"},
                                     {"云南", "云南省"},
                                     {"安徽", "安徽省"},
                                     {"湖南", "湖南省"},
                                     {"四川", "四川省"}},
                                    {"可多选，按茶叶的实际产地勾选"})},
                          {},
                          2};
    CategoryAnswersDialog dialog;
    dialog.present({honey(4), tea});
    qobject_cast<QLineEdit*>(dialog.fieldEditor("50012959", "prop_122216547"))
        ->setText(QStringLiteral("SC10633010000001"));
    auto* shelfLife = qobject_cast<QComboBox*>(dialog.fieldEditor("50012959", "prop_21541"));
    shelfLife->setCurrentIndex(shelfLife->findText(QStringLiteral("24个月")));
    auto* origin = qobject_cast<QListWidget*>(dialog.fieldEditor("50008163", "prop_20021"));
    origin->item(1)->setCheckState(Qt::Checked);
    // The picture is taken from the screen, so the window has to be on it first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(600);  // let the style paint
    QPixmap shot = dialog.screen()->grabWindow(dialog.winId());
    // Where the platform cannot read the screen the pixmap is null, and the dialog is rendered
    // directly instead.
    if (shot.isNull()) shot = dialog.grab();
    // A relative folder counts from the working directory. Saving does not create it, so a missing
    // folder fails the check, which then names the full path.
    const std::filesystem::path file = std::filesystem::absolute(folder) / "category-answers.png";
    EXPECT_TRUE(shot.save(QString::fromStdString(file.string()), "PNG")) << file.string();
}

}  // namespace
}  // namespace kopirel
