#pragma once
// Loading one page in the hidden browser, watching for the marketplace's lock page.

#include <string>
#include <string_view>

#include "web/browser_page.h"

namespace kopirel {

class OperationLog;

// One pause of the browser wait, in milliseconds; five pauses make one waiting cycle.
inline constexpr int kBrowserPauseMs = 200;
inline constexpr int kBrowserPausesPerCycle = 5;
// Fewest cycles before a page may be taken, and the most; then it is taken as it is.
inline constexpr int kBrowserMinCycles = 3;
inline constexpr int kBrowserMaxCycles = 16;

// How the window thread waits without freezing: the program runs Qt's event loop, tests advance
// a fake clock.
class EventPump {
public:
    virtual ~EventPump() = default;
    // Processes the window events that are pending now.
    virtual void processEvents() = 0;
    // Processes pending events, waits `milliseconds`, and processes pending events again.
    virtual void pauseWithEvents(int milliseconds) = 0;
};

class Display;

// The window's own event processing as an EventPump: Display::processPendingEvents, and
// Display::waitMilliseconds for the wait.
class DisplayEventPump : public EventPump {
public:
    explicit DisplayEventPump(Display& display) : display(display) {}
    void processEvents() override;
    void pauseWithEvents(int milliseconds) override;

private:
    Display& display;
};

// "  淘宝锁定，请换账号登陆或换IP或稍后再试！" (GBK, without the line end).
std::string_view browserLockMessage();

// Loads `address` in `page` and waits in cycles of five pauses: at least kBrowserMinCycles cycles,
// until the document is complete and the browser idle, at most kBrowserMaxCycles cycles. In each
// cycle in which the shown address contains `securityPageAddress` (case-sensitive) the log gets
// "  线程：1" + the lock message. Returns the root element's outer HTML as GBK bytes.
// Window thread only.
std::string fetchViaBrowser(BrowserPage& page, EventPump& events, OperationLog& log,
                            std::string_view securityPageAddress, const std::string& address);

}  // namespace kopirel
