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
