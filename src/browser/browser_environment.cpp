#include "browser/browser_environment.h"

#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QList>

namespace kopirel {

void prepareBrowserEnvironment() {
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QList<QByteArray> present = flags.split(' ');
    for (const char* flag : {"--disable-background-networking", "--disable-component-update",
                             "--disable-sync", "--no-first-run"}) {
        if (!present.contains(flag)) {
            if (!flags.isEmpty()) flags += ' ';
            flags += flag;
        }
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace kopirel
