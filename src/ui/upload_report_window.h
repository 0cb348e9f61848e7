#pragma once
// The upload report "上传完成": how many rows were uploaded now, were uploaded before, were updated
// ("已更新") or edited since with the old interface, and failed; the failed rows with the reasons,
// why the upload stopped when it ended itself, a button that opens the failure list beside the
// package and one that asks the categories' questions when rows wait for answers. Not modal; a new
// report replaces the shown one.

#include <QDialog>
#include <functional>

#include "upload/upload_run.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kopirel {

class UploadReportWindow : public QDialog {
    Q_OBJECT
public:
    // `openFailureList` opens the failure list's file (a path text).
    // `askQuestions` shows the categories' questions of the report (the 类目必填项 dialog).
    explicit UploadReportWindow(std::function<void(const std::string&)> openFailureList,
                                std::function<void(const UploadReport&)> askQuestions = {},
                                QWidget* parent = nullptr);

    // Fills the totals and the failures and shows the window in front.
    void present(const UploadReport& report);

    QLabel* headingLabel() const { return heading; }
    QLabel* uploadedLabel() const { return uploaded; }
    QLabel* uploadedBeforeLabel() const { return uploadedBefore; }
    QLabel* updatedLabel() const { return updated; }
    QLabel* changedSinceLabel() const { return changedSince; }
    QLabel* failedLabel() const { return failed; }
    QPlainTextEdit* failureList() const { return failures; }
    QPushButton* failureListButton() const { return openList; }
    QPushButton* questionsButton() const { return answer; }

private:
    std::function<void(const std::string&)> openFailureList;
    std::function<void(const UploadReport&)> askQuestions;
    UploadReport shown;
    QLabel* heading;
    QLabel* uploaded;
    QLabel* uploadedBefore;
    QLabel* updated;
    QLabel* changedSince;
    QLabel* failed;
    QPlainTextEdit* failures;
    QPushButton* openList;
    QPushButton* answer;
};

}  // namespace kopirel
