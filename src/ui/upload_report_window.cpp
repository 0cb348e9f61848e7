#include "ui/upload_report_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/message_box.h"
#include "ui/qt_text.h"

namespace kopirel {

UploadReportWindow::UploadReportWindow(std::function<void(const std::string&)> open,
                                       std::function<void(const UploadReport&)> ask, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint),
      openFailureList(std::move(open)),
      askQuestions(std::move(ask)),
      heading(new QLabel(this)),
      uploaded(new QLabel(this)),
      uploadedBefore(new QLabel(this)),
      updated(new QLabel(this)),
      changedSince(new QLabel(this)),
      failed(new QLabel(this)),
      failures(new QPlainTextEdit(this)),
      openList(new QPushButton(QStringLiteral("打开失败列表"), this)),
      answer(new QPushButton(QStringLiteral("回答类目必填项"), this)) {
    setWindowTitle(QStringLiteral("上传完成"));
    keepTitleWhole(*this);
    setModal(false);
    resize(520, 320);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    heading->setWordWrap(true);
    failures->setReadOnly(true);
    openList->setAutoDefault(false);
    answer->setAutoDefault(false);
    auto* totals = new QHBoxLayout;
    for (QLabel* label : {uploaded, uploadedBefore, updated, changedSince, failed}) totals->addWidget(label);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(answer);
    buttons->addWidget(openList);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(totals);
    layout->addWidget(failures, 1);
    layout->addLayout(buttons);
    connect(openList, &QPushButton::clicked, this, [this] {
        if (openFailureList && !shown.failureListPath.empty()) openFailureList(shown.failureListPath);
    });
    connect(answer, &QPushButton::clicked, this, [this] {
        if (askQuestions && !shown.questions.empty()) askQuestions(shown);
    });
}

void UploadReportWindow::present(const UploadReport& report) {
    shown = report;
    if (!report.stopReason.empty()) {
        heading->setText(fromGbk(report.stopReason));
    } else if (report.stopped) {
        heading->setText(QStringLiteral("上传已停止，再次上传会从停下的地方继续："));
    } else {
        heading->setText(QStringLiteral("上传已经完成："));
    }
    heading->setStyleSheet(report.failed > 0 || !report.stopReason.empty() ? QStringLiteral("color: #c0392b;")
                                                                           : QString());
    uploaded->setText(QStringLiteral("上传成功： %1").arg(report.uploaded));
    uploadedBefore->setText(QStringLiteral("之前已上传： %1").arg(report.uploadedBefore));
    updated->setText(QStringLiteral("已更新： %1").arg(report.updated));
    updated->setVisible(report.updated > 0);
    changedSince->setText(QStringLiteral("已上传过，之后有修改： %1").arg(report.changedSince));
    changedSince->setVisible(report.changedSince > 0);
    failed->setText(QStringLiteral("上传失败： %1").arg(report.failed));
    QString lines;
    for (const UploadFailure& failure : report.failures) {
        lines += QStringLiteral("第%1行 %2：%3\n")
                     .arg(failure.rowNumber)
                     .arg(fromGbk(failure.title), fromGbk(failure.reason));
    }
    for (const UploadFailure& row : report.changedRows)
        lines +=
            QStringLiteral("第%1行 %2：%3\n").arg(row.rowNumber).arg(fromGbk(row.title), fromGbk(row.reason));
    failures->setPlainText(lines);
    failures->setVisible(!lines.isEmpty());
    openList->setVisible(!report.failureListPath.empty());
    answer->setVisible(!report.questions.empty());
    // As tall as the texts need at this width (a long heading wraps over several lines), with room
    // for the failed rows, and never taller than the free screen.
    layout()->activate();
    const int needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                     : layout()->totalSizeHint().height();
    int height = lines.isEmpty() ? needed : std::max(needed, 320);
    if (const QScreen* shownOn = screen())
        height = std::min(height, shownOn->availableGeometry().height() - 40);
    setMinimumHeight(std::min(needed, height));
    resize(width(), height);
    show();
    raise();
    activateWindow();
}

}  // namespace kopirel
