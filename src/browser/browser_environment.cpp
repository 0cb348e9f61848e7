#include "browser/browser_environment.h"

#include <unistd.h>

#include <QByteArray>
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
    // Qt::AA_ShareOpenGLContexts is not set: it would make Qt load the OpenGL driver at every
    // start. The global context it stands for is made when the browser module is loaded
    // (browser_module.cpp).
}

}  // namespace kopirel
