#pragma once
// The console front end: what kopirel-cli lends the engine (display, platform, window thread,
// event pump, page-range answer) and the application it drives.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/kopirel_app.h"
#include "app/system_platform.h"
#include "cli/console_display.h"
#include "collect/page_range.h"
#include "core/queue_window_thread.h"

namespace kopirel {

class QtEventPump;

// The page-range question: --pages FROM-TO, else asked on the console, checked by the same rule
// as the window's dialog.
class ConsolePageRange : public PageRangePrompt {
public:
    explicit ConsolePageRange(std::optional<std::pair<std::string, std::string>> preset) : preset(std::move(preset)) {}
    std::optional<PageRange> askPageRange(int totalPages) override;

private:
    std::optional<std::pair<std::string, std::string>> preset;
};

// A SystemPlatform that shows clipboard texts and does not end the process on request: start-up
// reports its failure by its result, and main() returns the console's own exit code for it.
class ConsolePlatform : public SystemPlatform {
public:
    ConsolePlatform();
    void exitProcess(int) override {}
};

struct ConsoleSession {
    ConsoleDisplay display;
    ConsolePlatform platform;
    QueueWindowThread window;
    std::unique_ptr<QtEventPump> browserPump;
    ConsoleEventPump events;
    ConsolePageRange pageRange;
    std::unique_ptr<KopirelApp> app;

    // `withBrowser`: the hidden browser's Qt event loop runs (a QGuiApplication exists).
    ConsoleSession(std::optional<std::pair<std::string, std::string>> pages, bool withBrowser);
    ~ConsoleSession();

    void drain() { window.drain(); }
};

}  // namespace kopirel
