#include "ui/credentials_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/credentials.h"
#include "ui/qt_text.h"

namespace kopirel {

CredentialsDialog::CredentialsDialog(const QString& file, const QString& problem, const QString& entered,
                                     QWidget* parent)
    : QDialog(parent), box(new QPlainTextEdit), count(new QLabel), buttonBox(new QDialogButtonBox) {
    setWindowTitle(QStringLiteral("首次启动：填写应用密钥"));
    setObjectName(QStringLiteral("credentialsDialog"));
    // At start-up the splash stays on top of everything; this question must not hide under it.
    setWindowFlag(Qt::WindowStaysOnTopHint);

    auto* explanation = new QLabel(
        QStringLiteral("Kopirel 通过淘宝开放平台下载宝贝，每次调用都要用到开放平台发给应用的一对密钥："
                       "App Key（应用标识）和 App Secret（应用密钥）。它们可以在开放平台控制台的“应用管理”"
                       "中查看。\n\n"
                       "请把两组或更多密钥粘贴到下面，每行一组，格式为 appKey=appSecret。"
                       "下载时程序轮流使用它们。密钥保存在下面的文件中，只有您本人可以读写，"
                       "以后也可以直接编辑这个文件：\n%1")
            .arg(file));
    explanation->setWordWrap(true);
    explanation->setTextInteractionFlags(Qt::TextSelectableByMouse);

    box->setObjectName(QStringLiteral("credentialLines"));
    box->setPlaceholderText(
        QStringLiteral("12345678=0123456789abcdef0123456789abcdef\n"
                       "23456789=fedcba9876543210fedcba9876543210"));
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setTabChangesFocus(true);

    auto* problemLine = new QLabel(problem);
    problemLine->setObjectName(QStringLiteral("credentialsProblem"));
    problemLine->setWordWrap(true);
    problemLine->setStyleSheet(QStringLiteral("color: #c0392b;"));
    problemLine->setVisible(!problem.isEmpty());

    buttonBox->addButton(QStringLiteral("保存并继续"), QDialogButtonBox::AcceptRole);
    buttonBox->addButton(QStringLiteral("退出"), QDialogButtonBox::RejectRole);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(box, &QPlainTextEdit::textChanged, this, &CredentialsDialog::showCount);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addWidget(box, 1);
    layout->addWidget(count);
    layout->addWidget(problemLine);
    layout->addWidget(buttonBox);
    resize(560, 400);
    box->setPlainText(entered);
    showCount();
    box->setFocus();
}

QString CredentialsDialog::lines() const {
    return box->toPlainText();
}

void CredentialsDialog::showCount() {
    const std::size_t usable = parseCredentialLines(toGbk(lines())).count();
    count->setText(
        QStringLiteral("已识别 %1 组有效的密钥（至少需要 %2 组）").arg(usable).arg(kMinCredentials));
}

}  // namespace kopirel
