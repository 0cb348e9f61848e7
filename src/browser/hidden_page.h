#pragma once
// The crawl's hidden browser: a view-less page on the program's profile that exists only while a
// crawl uses it. Its Qt page is made for the first load and released once the document it loaded
// has been read and nothing has used it for the idle delay, so a program that crawled once does
// not keep the page's renderer process (60 MB and more) for the rest of its life. The profile stays
// with its cookies and storage: the next load makes a new page that is logged in as before.
// Window thread only; must be destroyed before its profile.

#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "web/browser_page.h"

namespace kopirel {

class BrowserProfile;
class WebEnginePage;

class HiddenPage : public BrowserPage {
public:
    // A crawl loads its next page within a second or two of reading the last one (between two
    // reads of a page the browser wait touches it at least once a second), so this keeps one page
    // for a whole crawl and lets it go soon after.
    static constexpr std::chrono::milliseconds kIdleRelease{10000};

    explicit HiddenPage(BrowserProfile& browserProfile, std::chrono::milliseconds idleRelease = kIdleRelease);
    ~HiddenPage() override;
    HiddenPage(const HiddenPage&) = delete;
    HiddenPage& operator=(const HiddenPage&) = delete;

    // Makes the Qt page when there is none.
    void navigate(const std::string& address) override;
    // Without a Qt page: no address, a complete document, not busy, no document.
    std::string shownAddress() const override;
    bool documentComplete() const override;
    bool busy() const override;
    // Reading the outer HTML is what ends a load's use of the page: the idle delay starts then.
    std::string outerHtml() override;
    ServedSource servedSource() override;

    // Whether the Qt page exists now.
    bool holdsPage() const { return page != nullptr; }
    // Called each time the Qt page has been released.
    void onReleased(std::function<void()> released) { whenReleased = std::move(released); }

private:
    // Marks a call into the page for its whole length: a call waits with events running (scripts,
    // the cookie hand-over), and the page must not be released under it.
    class InUse;

    // Starts the idle delay again, unless a load's document is still to be read or a call runs.
    void restartIdleDelay() const;
    void releaseWhenIdle();

    BrowserProfile& profile;
    const std::chrono::milliseconds idleDelay;
    std::unique_ptr<WebEnginePage> page;
    std::function<void()> whenReleased;
    mutable QTimer idleTimer;
    mutable int callsUnderWay = 0;
    // A load was started and its document not read yet.
    bool documentPending = false;
};

}  // namespace kopirel
