#pragma once
// The splash window of start-up: our picture, one status line and the start-up progress.

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

namespace kopirel {

class SplashWindow : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(QWidget* parent = nullptr);
    QLabel* statusLabel() const { return status; }
    QProgressBar* progressBar() const { return progress; }

private:
    QLabel* status;
    QProgressBar* progress;
};

}  // namespace kopirel
