#pragma once
// The upload report "上传完成": how many rows were uploaded now, were uploaded before and failed,
// the failed rows with the platform's reasons, why the upload stopped when it ended itself, and
// a button that opens the failure list beside the package. Not modal; a new report replaces the
// shown one.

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
    explicit UploadReportWindow(std::function<void(const std::string&)> openFailureList,
                                QWidget* parent = nullptr);

    // Fills the totals and the failures and shows the window in front.
    void present(const UploadReport& report);

    QLabel* headingLabel() const { return heading; }
    QLabel* uploadedLabel() const { return uploaded; }
    QLabel* uploadedBeforeLabel() const { return uploadedBefore; }
    QLabel* failedLabel() const { return failed; }
    QPlainTextEdit* failureList() const { return failures; }
    QPushButton* failureListButton() const { return openList; }

private:
    std::function<void(const std::string&)> openFailureList;
    UploadReport shown;
    QLabel* heading;
    QLabel* uploaded;
    QLabel* uploadedBefore;
    QLabel* failed;
    QPlainTextEdit* failures;
    QPushButton* openList;
};

}  // namespace kopirel
