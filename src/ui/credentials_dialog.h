#pragma once
// "首次启动：填写应用密钥": the first start without usable credentials. It says what an app key is,
// takes two or more pasted appKey=appSecret lines and counts the usable ones as they are typed.
// The engine checks and keeps them; a refusal comes back as the dialog's red problem line.

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QPlainTextEdit;

namespace kopirel {

class CredentialsDialog : public QDialog {
    Q_OBJECT
public:
    // `file`: where the lines are kept; `problem`: why the last lines were refused ("" at first);
    // `entered`: the lines refused, shown again to be mended.
    CredentialsDialog(const QString& file, const QString& problem, const QString& entered = {},
                      QWidget* parent = nullptr);

    QString lines() const;
    QPlainTextEdit* linesBox() const { return box; }
    QLabel* countLabel() const { return count; }
    QDialogButtonBox* buttons() const { return buttonBox; }

private:
    void showCount();

    QPlainTextEdit* box;
    QLabel* count;
    QDialogButtonBox* buttonBox;
};

}  // namespace kopirel
