/*
 * Turns the engine's button and icon choices into a QMessageBox, runs it until it ends and
 * translates the clicked button back into a MessageAnswer. Each button is paired with its answer
 * as it is added, so a new button set needs only its own case here. The title measurement widens
 * this box through a spacer and other windows through their minimum width.
 */
#include "ui/message_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <algorithm>
#include <utility>
#include <vector>

namespace kopirel {

MessageAnswer runMessageBox(QWidget* parent, const QString& title, const QString& text,
                            MessageButtons buttons, MessageIcon icon, QPointer<QMessageBox>* shown) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::NoButton, parent);
    switch (icon) {
        case MessageIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MessageIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case MessageIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MessageIcon::None:
            break;
    }
    // Buttons with Chinese captions, each standing for its answer.
    std::vector<std::pair<QAbstractButton*, MessageAnswer>> answers;
    // The box owns the buttons, so the stored pointers are good only until it goes out of scope;
    // the answer is looked up before that.
    auto add = [&](const char* caption, QMessageBox::ButtonRole role, MessageAnswer answer) {
        answers.emplace_back(box.addButton(QString::fromUtf8(caption), role), answer);
    };
    switch (buttons) {
        case MessageButtons::Ok:
            add("确定", QMessageBox::AcceptRole, MessageAnswer::Ok);
            break;
        case MessageButtons::OkCancel:
            add("确定", QMessageBox::AcceptRole, MessageAnswer::Ok);
            // As the only button with RejectRole, this is the one Qt presses for Escape or a
            // closed window, so both come out as Cancel.
            add("取消", QMessageBox::RejectRole, MessageAnswer::Cancel);
            break;
        case MessageButtons::YesNo:
            add("是", QMessageBox::YesRole, MessageAnswer::Yes);
            add("否", QMessageBox::NoRole, MessageAnswer::No);
            break;
        case MessageButtons::YesNoCancel:
            add("是", QMessageBox::YesRole, MessageAnswer::Yes);
            add("否", QMessageBox::NoRole, MessageAnswer::No);
            add("取消", QMessageBox::RejectRole, MessageAnswer::Cancel);
            break;
    }
    // A message box sizes itself to its text; a spacer under it keeps the title whole too.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        // Row rowCount() is the first free one, and the spacer spans all columns with no height,
        // so it only widens the box.
        grid->addItem(new QSpacerItem(wholeTitleWidth(title), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    // This must precede exec(), which blocks until the box ends. The QPointer clears itself when
    // the box is destroyed, so the caller never keeps a dangling pointer.
    if (shown) *shown = &box;
    box.exec();
    for (const auto& [button, answer] : answers) {
        if (box.clickedButton() == button) return answer;
    }
    // Reached when the box ended without a clicked button, for example through done() called from
    // code.
    return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

int wholeTitleWidth(const QString& title) {
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.1);
    // A title measuring 200 pixels in the enlarged bold font gives 350.
    return QFontMetrics(font).horizontalAdvance(title) + 150;
}

void keepTitleWhole(QWidget& window) {
    // An existing larger minimum wins: 400 stays 400 when the title needs 350.
    window.setMinimumWidth(std::max(window.minimumWidth(), wholeTitleWidth(window.windowTitle())));
}

}  // namespace kopirel
