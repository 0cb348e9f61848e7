// kopirel: the desktop program.

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "browser/browser_environment.h"
#include "ui/artwork.h"
#include "ui/desktop_program.h"
#include "ui/qt_platform.h"
#include "web/http_global.h"

int main(int argc, char** argv) {
    kopirel::prepareBrowserEnvironment();
    QApplication qt(argc, argv);
    kopirel::initResources();
    QApplication::setApplicationName(QStringLiteral("kopirel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kopirel"));
    QApplication::setDesktopFileName(QStringLiteral("kopirel"));
    QApplication::setWindowIcon(kopirel::programIcon());
    // Closing the window only hides it; the program ends through the exit dialog.
    QApplication::setQuitOnLastWindowClosed(false);
    // The standard dialogs (file choosers, buttons) speak Chinese like the rest of the windows.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTexts);
    }
    QFont font = QApplication::font();
    font.setFamilies(
        {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"), font.family()});
    QApplication::setFont(font);

    kopirel::initHttpGlobal();
    kopirel::QtPlatform platform;
    kopirel::DesktopProgram program(platform);
    platform.setBeforeExit([&program] { program.keepList(); });
    if (!program.startUp()) return 0;
    return QApplication::exec();
}
