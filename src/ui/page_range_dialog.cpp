#include "ui/page_range_dialog.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/message_box.h"
#include "ui/qt_text.h"

namespace kopirel {

PageRangeDialog::PageRangeDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      start(new QLineEdit),
      end(new QLineEdit),
      confirm(new QPushButton(QStringLiteral("确定"))),
      message(new QLabel) {
    setWindowTitle(QStringLiteral("待列出宝贝数量太多！"));
    keepTitleWhole(*this);
    setModal(true);
    auto* text =
        new QLabel(QStringLiteral("一次性列出宝贝太多有可能引起淘宝锁定IP！请输入本次列出的宝贝的起始和结尾页"
                                  "码！建议间隔不超过35页！"));
    text->setWordWrap(true);
    message->setStyleSheet(QStringLiteral("color: #c0392b;"));
    message->hide();
    start->setObjectName(QStringLiteral("pageRangeStart"));
    end->setObjectName(QStringLiteral("pageRangeEnd"));
    confirm->setDefault(true);
    connect(confirm, &QPushButton::clicked, this, &PageRangeDialog::tryAccept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(text, 0, 0, 1, 5);
    layout->addWidget(new QLabel(QStringLiteral("从")), 1, 0);
    layout->addWidget(start, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("至")), 1, 2);
    layout->addWidget(end, 1, 3);
    layout->addWidget(confirm, 1, 4);
    layout->addWidget(message, 2, 0, 1, 5);
    // The dialog takes the height its wrapped lines need, and grows when the error line shows.
    text->setMinimumWidth(400);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void PageRangeDialog::prepare(int totalPages) {
    total = totalPages;
    start->setText(QStringLiteral("1"));
    end->setText(QString::number(std::min(totalPages, kMaxPageSpan + 1)));
    message->hide();
}

void PageRangeDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void PageRangeDialog::tryAccept() {
    const std::string startText = toGbk(start->text());
    const std::string endText = toGbk(end->text());
    const PageRangeCheck check = checkPageRange(startText, endText, total);
    if (!check.accepted) {
        message->setText(fromGbk(check.message));
        message->show();
        return;
    }
    message->hide();
    range = PageRange{readPageNumber(startText), readPageNumber(endText)};
    accept();
}

std::optional<PageRange> DialogPageRangePrompt::askPageRange(int totalPages) {
    PageRangeDialog box(parent);
    box.prepare(totalPages);
    dialog = &box;
    const int result = box.exec();
    dialog = nullptr;
    if (result != QDialog::Accepted) return std::nullopt;
    return box.acceptedRange();
}

}  // namespace kopirel
