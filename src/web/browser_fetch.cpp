/*
 * Drives a browser page through its interface: it opens the login page and supplies that window's
 * fixed texts, and it loads an address, polls until the page settles or the cycles run out, and
 * returns the document in two GBK forms.
 */
#include "web/browser_fetch.h"

#include "core/model.h"
#include "text/gbk.h"
#include "web/page_charset.h"

namespace kopirel {

std::string_view loginWindowCaption() {
    return "浏览器（在店铺采集不能列出宝贝的情况下，登陆一下淘宝即可列出）";
}

std::string_view loginWindowNotice() {
    return "1.请勿担心安全问题，本页面是淘宝官网网页！\r\n2."
           "如果担心安全问题，建议使用小号或子账号登陆。\r\n3.登陆成功后，关闭该窗口即可！";
}

void openLoginPage(BrowserPage& loginPage, EventPump& events, const std::string& loginPageAddress) {
    loginPage.navigate(loginPageAddress);
    events.processEvents();
}

std::string_view browserLockMessage() {
    return "  淘宝锁定，请换账号登陆或换IP或稍后再试！";
}

BrowserDocument fetchViaBrowser(BrowserPage& page, EventPump& events, OperationLog& log,
                                std::string_view securityPageAddress, const std::string& address) {
    page.navigate(address);
    int cycles = 0;
    for (;;) {
        // Five pauses of 200 ms make a cycle about one second, so a load takes roughly 3 to 16
        // seconds.
        for (int i = 0; i < kBrowserPausesPerCycle; ++i) events.pauseWithEvents(kBrowserPauseMs);
        ++cycles;
        // Cycle 16 leaves before the lock check, so a page that stays locked logs at most 15
        // lines.
        if (cycles >= kBrowserMaxCycles) break;
        events.processEvents();
        // An empty setting would "contain" in every address and flood the log with lock lines.
        if (!securityPageAddress.empty() && gbkContains(page.shownAddress(), securityPageAddress)) {
            log.append("  线程：1" + std::string(browserLockMessage()));
        }
        if (page.documentComplete() && !page.busy() && cycles >= kBrowserMinCycles) break;
    }
    BrowserDocument document;
    const ServedSource served = page.servedSource();
    document.served = pageTextAsGbk(served.bytes, served.contentType);
    // Always UTF-8 from the browser, so no charset lookup is needed here.
    document.outerHtml = utf8ToGbk(page.outerHtml());
    return document;
}

}  // namespace kopirel
