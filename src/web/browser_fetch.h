#pragma once
// Loading one page in the hidden browser, watching for the marketplace's lock page.

#include <string>
#include <string_view>

#include "core/event_pump.h"
#include "web/browser_page.h"

namespace kopirel {

class OperationLog;

// One pause of the browser wait, in milliseconds; five pauses make one waiting cycle.
inline constexpr int kBrowserPauseMs = 200;
inline constexpr int kBrowserPausesPerCycle = 5;
// Fewest cycles before a page may be taken, and the most; then it is taken as it is.
inline constexpr int kBrowserMinCycles = 3;
inline constexpr int kBrowserMaxCycles = 16;

// The login window: the user logs in to the marketplace on its own page in a small browser window,
// and the login then applies to the hidden browser and to the engine's requests (they share the
// cookies). Its caption "浏览器（在店铺采集不能列出宝贝的情况下，登陆一下淘宝即可列出）" and its notice
// "1.请勿担心安全问题，本页面是淘宝官网网页！\r\n2.如果担心安全问题，建议使用小号或子账号登陆。\r\n
// 3.登陆成功后，关闭该窗口即可！", as GBK.
std::string_view loginWindowCaption();
std::string_view loginWindowNotice();
// What the login window does when it is created: its browser navigates to `loginPageAddress`,
// then pending window events are processed.
void openLoginPage(BrowserPage& loginPage, EventPump& events, const std::string& loginPageAddress);

// "  淘宝锁定，请换账号登陆或换IP或稍后再试！" (GBK, without the line end).
std::string_view browserLockMessage();

// A page loaded in the hidden browser, both ways the browser can hand it over, as GBK text.
struct BrowserDocument {
    // The document as the server sent it (read back from the browser's cache and converted from
    // the charset it declares); "" when the browser could not hand it over.
    std::string served;
    // The browser's serialisation of the document it built (the root element's outer HTML): it
    // holds what the page's scripts added, but quotes every attribute, folds blanks and writes
    // entities as characters.
    std::string outerHtml;

    // The served document when there is one, else the outer HTML.
    const std::string& text() const { return served.empty() ? outerHtml : served; }
};

// Loads `address` in `page` and waits in cycles of five pauses: at least kBrowserMinCycles cycles,
// until the document is complete and the browser idle, at most kBrowserMaxCycles cycles. In each
// cycle in which the shown address contains `securityPageAddress` (case-sensitive) the log gets
// "  线程：1" + the lock message. Then takes the document as served and as the browser built it.
// Window thread only.
BrowserDocument fetchViaBrowser(BrowserPage& page, EventPump& events, OperationLog& log,
                                std::string_view securityPageAddress, const std::string& address);

}  // namespace kopirel
