/*
 * Builds the front end lent to the engine and answers its page-range question from preset texts or
 * standard input. Prompts and refusals go to standard error, while the texts handed to the
 * platform's callback go to standard output.
 */
#include "cli/console_session.h"

#include <unistd.h>

#include <iostream>

#include "browser/qt_event_pump.h"
#include "text/gbk.h"

namespace kopirel {

std::optional<PageRange> ConsolePageRange::askPageRange(int totalPages) {
    std::cerr << "The shop has " << totalPages << " pages; at most " << kMaxPageSpan + 1
              << " can be read at a time.\n";
    for (int attempt = 0;; ++attempt) {
        std::string start, end;
        if (preset) {
            // The same preset texts would be refused again, so a second round gives up instead of
            // looping forever.
            if (attempt > 0) return std::nullopt;
            start = preset->first;
            end = preset->second;
        } else {
            if (!::isatty(STDIN_FILENO)) {
                std::cerr << "No page range given (--pages FROM-TO): no page is read.\n";
                return std::nullopt;
            }
            std::cerr << "first page: " << std::flush;
            if (!std::getline(std::cin, start)) return std::nullopt;
            std::cerr << "last page: " << std::flush;
            if (!std::getline(std::cin, end)) return std::nullopt;
        }
        const PageRangeCheck check = checkPageRange(start, end, totalPages);
        if (check.accepted) return PageRange{readPageNumber(start), readPageNumber(end)};
        printToConsole(check.message);
    }
}

ConsolePlatform::ConsolePlatform()
    : SystemPlatform([](const std::string& text) { std::cout << gbkToUtf8(text) << std::endl; }) {}

ConsoleSession::ConsoleSession(std::optional<std::pair<std::string, std::string>> pages, bool withBrowser)
    : browserPump(withBrowser ? std::make_unique<QtEventPump>() : nullptr),
      events(display, browserPump.get()),
      pageRange(std::move(pages)) {
    // The application is made last, once the parts it borrows exist, and as the last member it is
    // destroyed before them.
    app = std::make_unique<KopirelApp>(FrontEnd{display, platform, window, events, pageRange, {}, {}});
}

// Defined here because unique_ptr needs the complete QtEventPump to delete it, and the header only
// declares it.
ConsoleSession::~ConsoleSession() = default;

}  // namespace kopirel
