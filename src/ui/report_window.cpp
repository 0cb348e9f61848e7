#include "ui/report_window.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/qt_text.h"

namespace kopirel {

ReportWindow::ReportWindow(ReportActions buttonActions, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint),
      actions(std::move(buttonActions)),
      heading(new QLabel(this)),
      total(new QLabel(this)),
      success(new QLabel(this)),
      failure(new QLabel(this)),
      failureHelp(new QPushButton(QStringLiteral("点击查看为什么会失败！"), this)),
      folder(new QPushButton(QStringLiteral("打开生成数据包的文件夹"), this)),
      tutorial(new QPushButton(QStringLiteral("查看上传教程及解决上传中的问题"), this)),
      upload(new QPushButton(QStringLiteral("上传到我的店铺"), this)) {
    setWindowTitle(QStringLiteral("复制完成！"));
    setModal(false);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    // A package that could not be written says why in the heading, over as many lines as it needs.
    heading->setWordWrap(true);
    heading->setMinimumWidth(400);
    for (QPushButton* button : {failureHelp, folder, tutorial, upload}) button->setMinimumSize(196, 30);

    auto* totals = new QGridLayout;
    totals->setContentsMargins(32, 0, 0, 0);
    totals->addWidget(total, 0, 0);
    totals->addWidget(success, 1, 0);
    totals->addWidget(failure, 2, 0);
    totals->addWidget(failureHelp, 2, 1);
    totals->setColumnStretch(0, 1);
    auto* buttons = new QGridLayout;
    buttons->addWidget(folder, 0, 0);
    buttons->addWidget(tutorial, 0, 1);
    buttons->addWidget(upload, 1, 0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(totals);
    layout->addLayout(buttons);
    // The window is as large as what it shows: no empty band, and nothing cut.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    for (QPushButton* button : {failureHelp, folder, tutorial, upload}) button->setAutoDefault(false);
    connect(upload, &QPushButton::clicked, this, [this] {
        if (this->actions.uploadToShop) this->actions.uploadToShop(shown);
    });
    connect(folder, &QPushButton::clicked, this, [this] {
        if (actions.openFolder) actions.openFolder(shown);
    });
    connect(failureHelp, &QPushButton::clicked, this, [this] {
        if (actions.openFailureHelp) actions.openFailureHelp();
    });
    connect(tutorial, &QPushButton::clicked, this, [this] {
        if (actions.openTutorial) actions.openTutorial();
    });
}

void ReportWindow::present(const CompletionReport& report) {
    shown = report;
    total->setText(fromGbk(report.totalLine()));
    success->setText(fromGbk(report.successLine()));
    failure->setText(fromGbk(report.failureLine()));
    failureHelp->setVisible(report.showsFailureHelp());
    // A package that could not be written says so where the heading would announce success.
    heading->setText(report.packageWritten ? QStringLiteral("复制已经完成：")
                                           : fromGbk(report.packageLine()));
    heading->setStyleSheet(report.packageWritten ? QString() : QStringLiteral("color: #c0392b;"));
    upload->setEnabled(report.packageWritten);
    show();
    raise();
    activateWindow();
}

}  // namespace kopirel
