#include "ui/qt_platform.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLocale>
#include <QTranslator>
#include <QUrl>

#include "text/native_path.h"
#include "ui/qt_text.h"

namespace kopirel {

bool installQtTranslation(QTranslator& translator, const QString& folder) {
    if (!translator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), folder)) {
        return false;
    }
    return QCoreApplication::installTranslator(&translator);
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
