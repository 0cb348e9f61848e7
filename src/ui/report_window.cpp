#include "ui/report_window.h"

#include <QLabel>
#include <QPushButton>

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
    setFixedSize(430, 218);
    heading->setGeometry(8, 8, 374, 24);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    total->setGeometry(40, 32, 170, 24);
    success->setGeometry(40, 56, 170, 24);
    failure->setGeometry(40, 80, 170, 24);
    failureHelp->setGeometry(222, 77, 196, 30);
    folder->setGeometry(16, 113, 196, 30);
    tutorial->setGeometry(222, 113, 196, 30);
    upload->setGeometry(16, 149, 196, 30);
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
