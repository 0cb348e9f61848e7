#pragma once
// The exit dialog "退出程序？": "确 定" ends the program (after the run's stop question when a run is
// active), "取 消" and the close box return to it.

#include <QDialog>
#include <functional>

class QPushButton;

namespace kopirel {

class ExitDialog : public QDialog {
    Q_OBJECT
public:
    ExitDialog(std::function<void()> onConfirm, std::function<void()> cancelAction,
               QWidget* parent = nullptr);
    QPushButton* confirmButton() const { return confirm; }
    QPushButton* cancelButton() const { return cancel; }

protected:
    void reject() override;

private:
    std::function<void()> onCancel;
    QPushButton* confirm;
    QPushButton* cancel;
};

}  // namespace kopirel
