#pragma once
// The desktop program's Platform: the process services and the XDG desktop folder of
// SystemPlatform, with the shell's "open" action and the clipboard through Qt. Ending the process
// leaves Qt's event loop, so the program can keep its item list and tear down its windows first.

#include <functional>

#include "app/system_platform.h"

namespace kopirel {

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
