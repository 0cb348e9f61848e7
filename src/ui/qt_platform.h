#pragma once
// The desktop program's Platform: the process services and the XDG desktop folder of
// SystemPlatform, with the shell's "open" action and the clipboard through Qt. Ending the process
// leaves Qt's event loop, so the program can keep its item list and tear down its windows first.

#include <functional>

#include "app/system_platform.h"

class QString;
class QTranslator;

namespace kopirel {

// Loads Qt's own Chinese texts (qtbase_zh_CN.qm, which Debian's qt6-translations-l10n installs)
// from `folder` into `translator` and installs it for the application. False, with nothing
// installed, when the file is not there: Qt's dialogs then keep their English texts.
bool installQtTranslation(QTranslator& translator, const QString& folder);

// What the desktop program sets on its application object before its first window: the
// resources, its names and version (no display name: Qt would add " — Kopirel" to every title),
// the icon, staying alive with every window hidden (the program ends through the exit dialog),
// Qt's own Chinese texts (into `qtTexts`, which must live as long as the application) and the
// Chinese fonts. After the QApplication is made.
void setUpDesktopApplication(QTranslator& qtTexts);

class QtPlatform : public SystemPlatform {
public:
    QtPlatform();

    // Runs before the event loop is left (the program keeps its item list there).
    void setBeforeExit(std::function<void()> hook) { beforeExit = std::move(hook); }
    // True once exitProcess was asked for.
    bool exitRequested() const { return exitAsked; }

    bool shellOpen(const std::string& target) override;
    void setClipboardText(const std::string& text) override;
    void exitProcess(int exitCode) override;

private:
    std::function<void()> beforeExit;
    bool exitAsked = false;
};

}  // namespace kopirel
