#pragma once
// The dialog "类目必填项": the required fields of categories that no package row can fill, asked of
// the seller once per category. One group per category with a control per field (a list to choose
// one option, checkable options to choose several, a box to type into), the field's tips under it
// and, at the end of the group, the rules the program does not check. "保存回答" hands the answers
// given (fields left empty are left out) to `answered`; with no answer at all it just closes.
// Not modal; a new present() replaces the shown questions.

#include <QDialog>
#include <string>
#include <vector>

#include "upload/category_answers.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;

namespace kopirel {

class CategoryAnswersDialog : public QDialog {
    Q_OBJECT
public:
    explicit CategoryAnswersDialog(QWidget* parent = nullptr);

    // Builds a group per category and shows the dialog in front, as tall as the questions need
    // and never taller than the free screen (the groups scroll).
    void present(const std::vector<CategoryQuestions>& categories);

    // The answers the controls hold now, values UTF-8 as they go into the document (an option's
    // value, not its name); a field without an answer is left out, and so is a category.
    CategoryAnswerSet answers() const;

    QLabel* headingLabel() const { return heading; }
    QScrollArea* scrollArea() const { return scroll; }
    QPushButton* saveButton() const { return save; }
    QPushButton* cancelButton() const { return cancel; }
    // The group of a category; nullptr when it is not shown.
    QGroupBox* categoryBox(const std::string& cid) const;
    // The control of a field: a QComboBox (one option), a QListWidget of checkable items (several
    // options) or a QLineEdit; nullptr for a field that is not shown or cannot be answered here.
    QWidget* fieldEditor(const std::string& cid, const std::string& fieldPath) const;

signals:
    // "保存回答" with at least one answer.
    void answered(const CategoryAnswerSet& answers);

private:
    struct Field {
        std::string cid;
        std::string path;
        bool severalValues = false;  // a typed text splits at "，" and ","
        QComboBox* choice = nullptr;
        QListWidget* options = nullptr;
        QLineEdit* typed = nullptr;
    };

    QWidget* categoryGroup(const CategoryQuestions& category);
    QWidget* fieldControl(const std::string& cid, const SchemaQuestion& question);
    void saveAnswers();

    QLabel* heading;
    QScrollArea* scroll;
    QPushButton* save;
    QPushButton* cancel;
    std::vector<Field> fields;
    std::vector<std::pair<std::string, QGroupBox*>> groups;
};

}  // namespace kopirel
