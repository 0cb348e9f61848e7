#include "web/browser_fetch.h"

#include "core/display.h"
#include "core/model.h"
#include "text/gbk.h"

namespace kopirel {

void DisplayEventPump::processEvents() { display.processPendingEvents(); }

void DisplayEventPump::pauseWithEvents(int milliseconds) {
    display.processPendingEvents();
    display.waitMilliseconds(milliseconds);
    display.processPendingEvents();
}

std::string_view browserLockMessage() {
    static const std::string kMessage = "  淘宝锁定，请换账号登陆或换IP或稍后再试！";
    return kMessage;
}

std::string fetchViaBrowser(BrowserPage& page, EventPump& events, OperationLog& log,
                            std::string_view securityPageAddress, const std::string& address) {
    page.navigate(address);
    int cycles = 0;
    for (;;) {
        for (int i = 0; i < kBrowserPausesPerCycle; ++i) events.pauseWithEvents(kBrowserPauseMs);
        ++cycles;
        if (cycles >= kBrowserMaxCycles) break;
        events.processEvents();
        // An empty setting would "contain" in every address and flood the log with lock lines.
        if (!securityPageAddress.empty() && gbkContains(page.shownAddress(), securityPageAddress)) {
            log.append("  线程：1" + std::string(browserLockMessage()));
        }
        if (page.documentComplete() && !page.busy() && cycles >= kBrowserMinCycles) break;
    }
    return utf8ToGbk(page.outerHtml());
}

}  // namespace kopirel
