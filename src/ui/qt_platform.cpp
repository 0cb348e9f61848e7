#include "ui/qt_platform.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFont>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QUrl>

#include "kopirel_version.h"
#include "text/native_path.h"
#include "ui/artwork.h"
#include "ui/qt_text.h"

namespace kopirel {

bool installQtTranslation(QTranslator& translator, const QString& folder) {
    if (!translator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), folder)) {
        return false;
    }
    return QCoreApplication::installTranslator(&translator);
}

void setUpDesktopApplication(QTranslator& qtTexts) {
    initResources();
    QGuiApplication::setApplicationName(QStringLiteral("kopirel"));
    QGuiApplication::setApplicationVersion(QString::fromLatin1(kKopirelVersion));
    QGuiApplication::setDesktopFileName(QStringLiteral("kopirel"));
    QGuiApplication::setWindowIcon(programIcon());
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // The standard dialogs and menus (file choosers, a text box's right-click menu) speak Chinese
    // like the rest of the windows; without Qt's translations installed they stay English.
    installQtTranslation(qtTexts, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    QFont font = QGuiApplication::font();
    font.setFamilies(
        {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"), font.family()});
    QGuiApplication::setFont(font);
}

QtPlatform::QtPlatform() = default;

bool QtPlatform::shellOpen(const std::string& target) {
    if (!isShellOpenTarget(target)) return false;
    if (target.front() == '/') {
        const std::filesystem::path path = nativePath(target);
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path.string())));
    }
    return QDesktopServices::openUrl(QUrl(fromGbk(target), QUrl::StrictMode));
}

void QtPlatform::setClipboardText(const std::string& text) {
    QGuiApplication::clipboard()->setText(fromGbk(text));
}

void QtPlatform::exitProcess(int exitCode) {
    if (exitAsked) return;
    exitAsked = true;
    if (beforeExit) beforeExit();
    QCoreApplication::exit(exitCode);
}

}  // namespace kopirel
