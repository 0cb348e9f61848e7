// Start-up as a seller meets it: the first start without credentials, and a second start of the
// program on a home that a running program holds.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <optional>

#include "core/credentials.h"
#include "core/program_home.h"
#include "gui/desktop_rig.h"
#include "text/native_path.h"
#include "ui/credentials_dialog.h"
#include "ui/program_instance.h"
#include "ui/qt_platform.h"
#include "ui/splash_window.h"

namespace kopirel {
namespace {

using test::DesktopRig;
using test::waitUntil;

const std::string kTwoLines =
    "11111111=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n22222222=bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n";

// The rig's program on a home whose credentials file is `credentials` (nullopt: a folder in its
// place, which cannot be read), answering the first-start dialog from `answers` in turn.
struct FirstStart {
    DesktopRig rig;
    std::vector<std::optional<QString>> answers;
    std::vector<QString> problems;

    void prepare(const std::optional<std::string>& credentials) {
        const std::filesystem::path file = credentialsFilePath(rig.platform.programHome());
        std::filesystem::remove(file);
        if (credentials) {
            rig.platform.writeOptionsFile("credentials.ini", *credentials);
        } else {
            std::filesystem::create_directory(file);
        }
        rig.open();
        rig.window().setCredentialsHook([this](const QString& problem) -> std::optional<QString> {
            problems.push_back(problem);
            if (problems.size() > answers.size()) return std::nullopt;
            return answers[problems.size() - 1];
        });
    }
    std::string fileText() const {
        std::string text;
        readFileWhole(credentialsFilePath(rig.platform.programHome()), text);
        return text;
    }
};

TEST(FirstStart, linesEnteredAreAddedToTheFileAndStartUpGoesOn) {
    FirstStart start;
    const std::string before = "; the seller's own note\n[credentials]\n33333333=only-one-key\n";
    start.answers = {QStringLiteral("   \n"), QString::fromStdString(kTwoLines)};
    start.prepare(before);
    ASSERT_TRUE(start.rig.program->startUp());

    // Blank lines are refused with the reason; the two lines are kept after what was there.
    ASSERT_EQ(start.problems.size(), 2u);
    EXPECT_TRUE(start.problems[0].isEmpty());
    EXPECT_TRUE(start.problems[1].contains(QStringLiteral("只读到 0 组"))) << start.problems[1].toStdString();
    EXPECT_EQ(start.fileText(), before + kTwoLines);
    struct stat info {};
    ASSERT_EQ(::stat(credentialsFilePath(start.rig.platform.programHome()).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(start.rig.app().model().credentials.count(), 3u);
    EXPECT_TRUE(start.rig.window().isVisible());
    EXPECT_FALSE(start.rig.platform.exitCode().has_value());
}

TEST(FirstStart, aRefusalOrAnUnreadableFileEndsWithTheLoadFailure) {
    for (const bool unreadable : {false, true}) {
        SCOPED_TRACE(unreadable ? "unreadable file" : "dialog refused");
        FirstStart start;
        start.prepare(unreadable ? std::nullopt : std::optional<std::string>("[credentials]\n"));
        EXPECT_FALSE(start.rig.program->startUp());
        // An unreadable file is never written over, so nothing is asked for it.
        EXPECT_EQ(start.problems.size(), unreadable ? 0u : 1u);
        EXPECT_EQ(start.rig.lastMessage(), QStringLiteral("预定信息 加载失败，请重新启动--"));
        EXPECT_EQ(start.rig.platform.exitCode(), 0);
        EXPECT_FALSE(start.rig.window().isVisible());
    }
}

TEST(FirstStart, theDialogCountsTheUsableLinesAsTheyAreTyped) {
    CredentialsDialog dialog(QStringLiteral("/home/seller/options/credentials.ini"), QString());
    EXPECT_TRUE(dialog.countLabel()->text().contains(QStringLiteral("已识别 0 组")));
    dialog.linesBox()->setPlainText(QString::fromStdString(kTwoLines) + QStringLiteral("no equals sign\n"));
    EXPECT_TRUE(dialog.countLabel()->text().contains(QStringLiteral("已识别 2 组")));
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    dialog.show();
    dialog.buttons()->buttons().front()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.lines().toStdString(), kTwoLines + "no equals sign\n");
}

// The dialog itself, as the seller meets it: lines it refuses stay in its box to be mended, with
// the reason under them, and the mended lines are kept.
TEST(FirstStart, refusedLinesStayInTheDialogToBeMended) {
    FirstStart start;
    start.prepare(std::optional<std::string>("[credentials]\n"));
    start.rig.window().setCredentialsHook({});
    const QString pasted = QStringLiteral("11111111=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n");
    std::vector<QString> shownLines;
    std::vector<QString> shownProblems;
    // Each time the dialog opens: note what it shows, then answer with one line, then with two.
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CredentialsDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        shownLines.push_back(dialog->linesBox()->toPlainText());
        shownProblems.push_back(dialog->findChild<QLabel*>(QStringLiteral("credentialsProblem"))->text());
        if (shownLines.size() == 1) {
            dialog->linesBox()->setPlainText(pasted);
        } else if (shownLines.size() == 2) {
            dialog->linesBox()->appendPlainText(QStringLiteral("22222222=bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"));
        } else {
            dialog->reject();
            return;
        }
        dialog->accept();
    });
    watch.start();
    ASSERT_TRUE(start.rig.program->startUp());
    watch.stop();
    ASSERT_EQ(shownLines.size(), 2u);
    EXPECT_TRUE(shownLines[0].isEmpty());
    EXPECT_EQ(shownLines[1], pasted.trimmed() + QStringLiteral("\n"));
    EXPECT_TRUE(shownProblems[1].contains(QStringLiteral("只读到 1 组"))) << shownProblems[1].toStdString();
    EXPECT_EQ(start.rig.app().model().credentials.count(), 2u);
}

// Qt's own texts (a file dialog's buttons, a text box's right-click menu) are Chinese where Qt's
// translations are installed; where they are not, nothing fails and they stay English.
TEST(FirstStart, qtsOwnTextsAreChineseWhereItsTranslationIsInstalled) {
    QTranslator missing;
    EXPECT_FALSE(installQtTranslation(missing, QStringLiteral("/nonexistent/translations")));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    QTranslator installed;
    ASSERT_TRUE(installQtTranslation(installed, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        << "qtbase_zh_CN.qm is not in " << QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    EXPECT_EQ(QCoreApplication::translate("QWidgetTextControl", "&Copy"), QStringLiteral("复制(&C)"));
    QCoreApplication::removeTranslator(&installed);
}

// A second start on a running program's home brings the running window forward and shows
// nothing of its own: no window, no tray icon, no message.
TEST(SecondStart, theRunningProgramComesForwardAndTheSecondShowsNothing) {
    DesktopRig first(true);
    ASSERT_TRUE(first.program->startUp());
    first.window().close();  // hidden in the tray
    QApplication::processEvents();
    ASSERT_FALSE(first.window().isVisible());

    DesktopOptions options;
    options.window.webViews = false;
    options.window.trayAvailable = [] { return true; };
    options.makeBrowserPage = [] { return std::make_unique<test::EmptyBrowserPage>(); };
    DesktopProgram second(first.platform, options);
    bool asked = false;
    second.window().setMessageHook([&asked](const QString&, const QString&, MessageButtons) {
        asked = true;
        return MessageAnswer::Ok;
    });
    EXPECT_FALSE(second.startUp());
    EXPECT_EQ(first.platform.exitCode(), 0);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(second.window().isVisible());
    EXPECT_FALSE(second.window().trayInUse());
    EXPECT_FALSE(second.window().splashWindow() && second.window().splashWindow()->isVisible());
    EXPECT_TRUE(waitUntil([&] { return first.window().isVisible(); }));
    EXPECT_FALSE(first.window().isMinimized());
}

// A holder that does not answer (an older program, or one stuck) still keeps a second program
// out, with the warning that names it.
TEST(SecondStart, aHolderThatDoesNotAnswerIsNamedInAWarning) {
    DesktopRig rig;
    const HomeLock held(rig.platform.programHome(), std::chrono::milliseconds(0));
    ASSERT_TRUE(held.held());
    ProgramInstance instance(rig.platform.programHome());
    EXPECT_EQ(instance.claim(std::chrono::milliseconds(0)), ProgramInstance::Claim::Busy);
    EXPECT_FALSE(rig.program->startUp());
    EXPECT_TRUE(rig.lastMessage().contains(QStringLiteral("另一个 Kopirel 程序")))
        << rig.lastMessage().toStdString();
}

TEST(SecondStart, aLongHomeGetsASocketNameThatFitsAnAddress) {
    const std::filesystem::path shortHome = "/home/seller/.local/share/kopirel";
    EXPECT_EQ(instanceSocketName(shortHome).toStdString(), (shortHome / "kopirel.socket").string());
    const std::filesystem::path longHome = "/home/seller/" + std::string(120, 'x');
    const QString name = instanceSocketName(longHome);
    EXPECT_TRUE(name.startsWith(QStringLiteral("kopirel-")));
    EXPECT_EQ(name, instanceSocketName(longHome));
    EXPECT_NE(name, instanceSocketName(longHome.string() + "y"));
}

}  // namespace
}  // namespace kopirel
