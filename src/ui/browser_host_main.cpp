// kopirel-browser: the desktop program's browser process (ui/browser_host.h). The program starts it
// as `kopirel-browser --channel FD --profile FOLDER [--idle-release MS]`; it is no program to start by hand.

#include <QApplication>
#include <QTranslator>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "browser/browser_environment.h"
#include "browser/hidden_page.h"
#include "ui/browser_host.h"
#include "ui/qt_platform.h"
#include "web/http_global.h"

int main(int argc, char** argv) {
    int channel = -1;
    std::filesystem::path profileFolder;
    std::chrono::milliseconds idleRelease = kopirel::HiddenPage::kIdleRelease;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--channel") == 0) {
            channel = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--profile") == 0) {
            profileFolder = argv[++i];
        } else if (std::strcmp(argv[i], "--idle-release") == 0) {
            idleRelease = std::chrono::milliseconds(std::atol(argv[++i]));
        }
    }
    if (channel < 0 || profileFolder.empty()) {
        std::fprintf(stderr, "kopirel-browser is started by kopirel, not by hand\n");
        return 2;
    }
    // The web layer's shared cookie store, which the cookie bridge fills, before any thread starts.
    kopirel::initHttpGlobal();
    kopirel::prepareBrowserEnvironment();
    // This process always runs Qt WebEngine, which shares its OpenGL contexts with a global one.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication qt(argc, argv);
    QTranslator qtTexts;
    kopirel::setUpDesktopApplication(qtTexts);
    kopirel::BrowserHost host(channel, profileFolder, idleRelease);
    if (!host.connected()) {
        std::fprintf(stderr, "kopirel-browser: channel %d is no socket\n", channel);
        return 2;
    }
    return QApplication::exec();
}
