// The questions the main window asks for the engine: message boxes, the credentials dialog at a
// first start, the file dialogs and the exit dialog. Tests answer the first three through the
// window's hooks.

#include <QFileDialog>

#include "app/kopirel_app.h"
#include "ui/credentials_dialog.h"
#include "ui/exit_dialog.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/qt_text.h"
#include "ui/splash_window.h"

namespace kopirel {

namespace {

// Runs a question asked during start-up with the splash out of its way: the splash stays on top
// of every window, and a box opened under it can be neither read nor raised.
template <typename Question>
auto withSplashAside(SplashWindow* splash, Question question) {
    const bool splashShown = splash && splash->isVisible();
    if (splashShown) splash->hide();
    auto answer = question();
    if (splashShown) splash->show();
    return answer;
}

}  // namespace

MessageAnswer MainWindow::ask(const std::string& title, const std::string& text, MessageButtons buttons,
                              MessageIcon icon) {
    const QString caption = title.empty() ? utf8("信息：") : fromGbk(title);
    const QString body = fromGbk(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The run's stop question is moot once the run completes while it is open (showReport).
    const bool stopQuestion = caption == utf8("是否将已完成的宝贝生成数据包！");
    if (stopQuestion) stopQuestionOpen = true;
    MessageAnswer answer;
    if (messageHook) {
        answer = messageHook(caption, body, buttons);
    } else {
        // A box without an owner window: it shows even while the main window is hidden in the tray.
        answer = withSplashAside(splash.get(), [&] {
            return runMessageBox(nullptr, caption, body, buttons, icon,
                                 stopQuestion ? &stopQuestionBox : nullptr);
        });
    }
    if (stopQuestion) stopQuestionOpen = false;
    return answer;
}

std::optional<std::string> MainWindow::askCredentials(const std::string& file, const std::string& problem) {
    if (credentialsHook) {
        const std::optional<QString> lines = credentialsHook(fromGbk(problem));
        return lines ? std::optional(toGbk(*lines)) : std::nullopt;
    }
    return withSplashAside(splash.get(), [&]() -> std::optional<std::string> {
        // Refused lines stay in the box to be mended, not typed or pasted again.
        CredentialsDialog dialog(fromGbk(file), fromGbk(problem),
                                 problem.empty() ? QString() : enteredCredentials);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        enteredCredentials = dialog.lines();
        return toGbk(enteredCredentials);
    });
}

std::string MainWindow::chooseFile(FileDialog dialog, const std::string& filter, const std::string&) {
    // "逗号分隔符文件(*.csv)|*.csv": the part before "|" is what the dialog shows.
    QString shown = fromGbk(filter);
    shown = shown.left(shown.indexOf(QLatin1Char('|')));
    const bool save = dialog == FileDialog::Save;
    QString path;
    if (fileHook) {
        path = fileHook(save, shown);
    } else {
        path = save ? QFileDialog::getSaveFileName(nullptr, QString(), QString(), shown)
                    : QFileDialog::getOpenFileName(nullptr, QString(), QString(), shown);
    }
    return toPathText(path);
}

void MainWindow::showExitDialog(bool open) {
    if (!open) {
        if (openExitDialog) openExitDialog->done(QDialog::Rejected);
        return;
    }
    if (openExitDialog) return;
    ExitDialog dialog(
        [this] {
            if (app && app->confirmExit()) showExitDialog(false);
        },
        [this] {
            if (app) app->controller().cancelExit();
        },
        this);
    openExitDialog = &dialog;
    dialog.exec();
    openExitDialog = nullptr;
    // A cancelled exit leaves the page as it was; the bar shows it again.
    showPageOnBar();
}

}  // namespace kopirel
