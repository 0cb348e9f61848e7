#include "ui/exit_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/artwork.h"
#include "ui/message_box.h"

namespace kopirel {

ExitDialog::ExitDialog(std::function<void()> onConfirm, std::function<void()> cancelAction, QWidget* parent)
    : QDialog(parent), onCancel(std::move(cancelAction)) {
    setWindowTitle(QStringLiteral("退出程序？"));
    keepTitleWhole(*this);
    setModal(true);
    auto* picture = new QLabel;
    picture->setFixedSize(40, 40);
    picture->setPixmap(renderPicture(Picture::ExitQuestion, QSize(40, 40), devicePixelRatioF()));
    auto* text = new QLabel(QStringLiteral("你是否确定退出程序！"));
    confirm = new QPushButton(QStringLiteral("确 定"));
    cancel = new QPushButton(QStringLiteral("取 消"));
    confirm->setObjectName(QStringLiteral("exitConfirm"));
    cancel->setObjectName(QStringLiteral("exitCancel"));
    cancel->setDefault(true);
    connect(confirm, &QPushButton::clicked, this, [onConfirm = std::move(onConfirm)] { onConfirm(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });

    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addWidget(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(confirm);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 20, 16, 14);
    layout->addLayout(top);
    layout->addSpacing(16);
    layout->addLayout(buttons);
    setFixedSize(273, 163);
}

void ExitDialog::reject() {
    // The close box, Escape and "取 消" all answer the same way.
    if (onCancel) onCancel();
    QDialog::reject();
}

}  // namespace kopirel
