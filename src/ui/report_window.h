#pragma once
// The completion report "复制完成！": the run's totals and four buttons (the package folder, why
// downloads fail, the upload tutorial, the upload to the seller's own shop). Not modal; a new report brings
// the open window forward with the new totals instead of opening a second one. The buttons do not close it.

#include <QDialog>
#include <functional>

#include "package/completion_report.h"

class QLabel;
class QPushButton;

namespace kopirel {

struct ReportActions {
    std::function<void(const CompletionReport&)> openFolder;
    std::function<void()> openFailureHelp;
    std::function<void()> openTutorial;
    // "上传到我的店铺": uploads the package this report is about.
    std::function<void(const CompletionReport&)> uploadToShop;
};

class ReportWindow : public QDialog {
    Q_OBJECT
public:
    explicit ReportWindow(ReportActions buttonActions, QWidget* parent = nullptr);

    // Fills the totals and shows the window in front.
    void present(const CompletionReport& report);

    QLabel* headingLabel() const { return heading; }
    QLabel* totalLabel() const { return total; }
    QLabel* successLabel() const { return success; }
    QLabel* failureLabel() const { return failure; }
    QPushButton* failureHelpButton() const { return failureHelp; }
    QPushButton* folderButton() const { return folder; }
    QPushButton* tutorialButton() const { return tutorial; }
    QPushButton* uploadButton() const { return upload; }

private:
    ReportActions actions;
    CompletionReport shown;
    QLabel* heading;
    QLabel* total;
    QLabel* success;
    QLabel* failure;
    QPushButton* failureHelp;
    QPushButton* folder;
    QPushButton* tutorial;
    QPushButton* upload;
};

}  // namespace kopirel
