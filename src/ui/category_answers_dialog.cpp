/*
 * Builds a form from the open questions of categories and turns the state of its controls back
 * into a CategoryAnswerSet. present() drops the old records, then categoryGroup() and
 * fieldControl() create the widgets and note raw pointers to them in `groups` and `fields`;
 * answers() reads through those pointers when the save button is pressed. Names, tips and notes
 * are converted from GBK for showing, while category ids, field paths and option values are
 * handled as UTF-8. The widgets belong to the scroll area's content, so a record is valid only as
 * long as that content.
 */
#include "ui/category_answers_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/message_box.h"
#include "ui/qt_text.h"

namespace kopirel {
namespace {

constexpr int kListRowsShown = 6;  // a longer list of options scrolls inside its box

// A small grey wrapped line under a field, or the notes at the end of a group.
QLabel* hintLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    // The text comes from the category data; as plain text, a "<" in it shows as it is and is not
    // taken for markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: #7f7f7f;"));
    return label;
}

std::string utf8Text(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // The length is that of the UTF-8 bytes, not of the QString: "类" is one character there and
    // three bytes here.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The values of a typed text: the whole text trimmed, or for a field of several values the parts
// between "，" and "," trimmed; empty parts are no value.
std::vector<std::string> typedValues(const QString& text, bool severalValues) {
    std::vector<std::string> values;
    // With several values, "红色， 蓝色,,绿色" splits into four parts, of which the empty one is dropped,
    // leaving three values. Without, the same text stays one value with its commas. A value typed
    // twice is kept twice.
    const QStringList parts =
        severalValues ? text.split(QRegularExpression(QStringLiteral("[，,]"))) : QStringList{text};
    for (const QString& part : parts) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty()) values.push_back(utf8Text(trimmed));
    }
    return values;
}

}  // namespace

CategoryAnswersDialog::CategoryAnswersDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint),
      heading(new QLabel(this)),
      scroll(new QScrollArea(this)),
      save(new QPushButton(QStringLiteral("保存回答"), this)),
      cancel(new QPushButton(QStringLiteral("取消"), this)) {
    setWindowTitle(QStringLiteral("类目必填项"));
    keepTitleWhole(*this);
    // show() in present() returns at once, so the answers reach the caller through the signal
    // `answered`, not as a result.
    setModal(false);
    resize(600, 480);
    heading->setText(
        QStringLiteral("下面这些类目有平台要求必填、而数据包里没有的项目，这些类目的宝贝要等回答后才能上传。"
                       "每个类目只需回答一次：回答会保存，以后上传这些类目的宝贝时自动使用。"));
    heading->setWordWrap(true);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    // The content follows the width of the scroll area, so long tips wrap instead of running out
    // at the side, where there is no scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Enter in a text box presses the save button. The cancel button is kept from becoming the
    // default when it gets the focus.
    save->setDefault(true);
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(scroll, 1);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &CategoryAnswersDialog::saveAnswers);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CategoryAnswersDialog::present(const std::vector<CategoryQuestions>& categories) {
    // The records go before their widgets: setWidget() below deletes the old content, and a
    // pointer left here would dangle in answers() and fieldEditor().
    fields.clear();
    groups.clear();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    for (const CategoryQuestions& category : categories) column->addWidget(categoryGroup(category));
    // Takes the spare height, so that a few small groups stay together at the top.
    column->addStretch();
    scroll->setWidget(content);  // the questions shown before go with their widget
    // The scroll bar outlives the content; without this, new questions could open part of the way
    // down.
    scroll->verticalScrollBar()->setValue(0);

    // As tall as the groups need at this width, never taller than the free screen.
    layout()->activate();
    // What the heading, the buttons and the spacing take: a dialog 480 high with a scroll area of
    // 380 gives 100.
    const int frame = height() - scroll->height();
    // The viewport of a hidden dialog has not had its resize yet: the width left beside a scroll bar.
    const int groupsWidth = scroll->width() - scroll->verticalScrollBar()->sizeHint().width();
    // Wrapped labels grow taller as they get narrower, so the height is asked for the real width
    // where the layout can tell it.
    const int groupsHeight =
        content->hasHeightForWidth() ? content->heightForWidth(groupsWidth) : content->sizeHint().height();
    // With a frame of 100, groups of 300 give 404, and groups of 50 give 154, raised to 240. The
    // screen limit is applied last, so it wins over the minimum: 768 free pixels allow 708.
    int wanted = std::max(frame + groupsHeight + 4, 240);
    if (const QScreen* shownOn = screen())
        wanted = std::min(wanted, shownOn->availableGeometry().height() - 60);
    // The width stays as it is, also when the user changed it, because the height was worked out
    // for it.
    resize(width(), wanted);
    show();
    raise();
    activateWindow();
}

QWidget* CategoryAnswersDialog::categoryGroup(const CategoryQuestions& category) {
    auto* group = new QGroupBox(QStringLiteral("类目 %1（%2 个宝贝等待回答）")
                                    .arg(QString::fromStdString(category.cid))
                                    .arg(category.rows));
    // Noted under the category id for categoryBox(). The group has no parent yet; the column in
    // present() takes it over.
    groups.emplace_back(category.cid, group);
    auto* form = new QFormLayout(group);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    for (const SchemaQuestion& question : category.questions) {
        // A field without a name shows its path instead. The tooltip has the path in both cases,
        // which tells apart two fields of the same name.
        auto* name = new QLabel(fromGbk(question.name.empty() ? question.fieldPath : question.name) +
                                QStringLiteral("："));
        name->setToolTip(QString::fromStdString(question.fieldPath));
        form->addRow(name, fieldControl(category.cid, question));
    }
    if (!category.notes.empty()) {
        QString text = QStringLiteral("平台还会检查：");
        for (const SchemaRuleNote& note : category.notes) {
            const std::string& field = note.fieldName.empty() ? note.fieldPath : note.fieldName;
            // Both texts go in with one arg() call, so a "%2" inside a field name stays plain text
            // and is not replaced by the note.
            text += QStringLiteral("\n· %1：%2").arg(fromGbk(field), fromGbk(note.text));
        }
        QLabel* notes = hintLabel(text);
        notes->setObjectName(QStringLiteral("categoryNotes"));
        form->addRow(notes);
    }
    return group;
}

// The control of one question with its tips under it.
QWidget* CategoryAnswersDialog::fieldControl(const std::string& cid, const SchemaQuestion& question) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // At most one of the three control pointers is set below; answers() and fieldEditor() tell the
    // kind of control by which one it is.
    Field field{cid, question.fieldPath};
    const bool offered = !question.options.empty();
    switch (question.type) {
        case SchemaFieldType::SingleCheck:
            if (offered) {
                field.choice = new QComboBox;
                // This entry carries no data, so answers() reads an empty value from it and leaves
                // the field out until an option is chosen.
                field.choice->addItem(QStringLiteral("（请选择）"));
                for (const SchemaQuestionOption& option : question.options)
                    field.choice->addItem(fromGbk(option.displayName), QString::fromStdString(option.value));
                column->addWidget(field.choice);
                break;
            }
            // With no options to choose from, the field gets a text box like a plain input.
            [[fallthrough]];
        case SchemaFieldType::Input:
            field.typed = new QLineEdit;
            column->addWidget(field.typed);
            break;
        case SchemaFieldType::MultiCheck:
            if (offered) {
                field.options = new QListWidget;
                field.options->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                for (const SchemaQuestionOption& option : question.options) {
                    auto* item = new QListWidgetItem(fromGbk(option.displayName), field.options);
                    item->setData(Qt::UserRole, QString::fromStdString(option.value));
                    // The items can be checked but not selected, so the check mark is the only
                    // choice a row shows, and the one answers() reads.
                    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
                    // An item shows its check box only once it has a check state.
                    item->setCheckState(Qt::Unchecked);
                }
                const int rows = std::min<int>(static_cast<int>(question.options.size()), kListRowsShown);
                // The first row's height stands for all, so the items must be in the list by now.
                // With rows of 20 and a frame of 1, three options give 64 and twenty options, cut
                // to six rows, give 124.
                field.options->setFixedHeight(field.options->sizeHintForRow(0) * rows +
                                              2 * field.options->frameWidth() + 2);
                column->addWidget(field.options);
                break;
            }
            // With no options, several values are typed into one box and split by typedValues().
            [[fallthrough]];
        case SchemaFieldType::MultiInput:
            field.typed = new QLineEdit;
            field.typed->setPlaceholderText(QStringLiteral("可填多个，用“，”隔开"));
            field.severalValues = true;
            column->addWidget(field.typed);
            break;
        case SchemaFieldType::Complex:
        case SchemaFieldType::MultiComplex:
        case SchemaFieldType::Label:
            // A value made of several fields as a whole has no answer of one path (the answers fill
            // single fields and the sub-fields of a complex field only).
            column->addWidget(hintLabel(QStringLiteral("这一项由几个部分组成，不能在这里回答。")));
            break;
    }
    for (const std::string& tip : question.tips) {
        QLabel* tipLabel = hintLabel(fromGbk(tip));
        tipLabel->setObjectName(QStringLiteral("fieldTip"));
        column->addWidget(tipLabel);
    }
    // A field that only got a hint has no control and is not recorded, so answers() skips it and
    // fieldEditor() gives nullptr for it.
    if (field.choice || field.options || field.typed) fields.push_back(std::move(field));
    return box;
}

CategoryAnswerSet CategoryAnswersDialog::answers() const {
    CategoryAnswerSet set;
    for (const Field& field : fields) {
        std::vector<std::string> values;
        if (field.choice) {
            const QString value = field.choice->currentData().toString();
            if (!value.isEmpty()) values.push_back(utf8Text(value));
        } else if (field.options) {
            for (int i = 0; i < field.options->count(); ++i) {
                const QListWidgetItem* item = field.options->item(i);
                if (item->checkState() == Qt::Checked)
                    values.push_back(utf8Text(item->data(Qt::UserRole).toString()));
            }
        } else if (field.typed) {
            values = typedValues(field.typed->text(), field.severalValues);
        }
        // operator[] creates what it does not find, so the test keeps categories without answers
        // out of the set; saveAnswers() relies on that when it asks whether the set is empty.
        if (!values.empty()) set[field.cid][field.path] = std::move(values);
    }
    return set;
}

QGroupBox* CategoryAnswersDialog::categoryBox(const std::string& cid) const {
    for (const auto& [id, group] : groups)
        if (id == cid) return group;
    return nullptr;
}

// Looks at the controls in the same order as answers(). The widget stays the dialog's own and goes
// with the next present().
QWidget* CategoryAnswersDialog::fieldEditor(const std::string& cid, const std::string& fieldPath) const {
    for (const Field& field : fields) {
        if (field.cid != cid || field.path != fieldPath) continue;
        if (field.choice) return field.choice;
        if (field.options) return field.options;
        return field.typed;
    }
    return nullptr;
}

void CategoryAnswersDialog::saveAnswers() {
    // Read into a copy first, so a slot that changes the form does not alter the answers it was
    // handed.
    const CategoryAnswerSet given = answers();
    if (!given.empty()) emit answered(given);
    accept();
}

}  // namespace kopirel
