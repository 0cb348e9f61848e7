#include "browser/hidden_page.h"

#include <malloc.h>

#include "browser/web_engine_page.h"

namespace kopirel {

class HiddenPage::InUse {
public:
    explicit InUse(const HiddenPage& hiddenPage) : owner(hiddenPage) {
        ++owner.callsUnderWay;
        owner.idleTimer.stop();
    }
    ~InUse() {
        --owner.callsUnderWay;
        owner.restartIdleDelay();
    }
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;

private:
    const HiddenPage& owner;
};

HiddenPage::HiddenPage(BrowserProfile& browserProfile, std::chrono::milliseconds idleRelease)
    : profile(browserProfile), idleDelay(idleRelease) {
    idleTimer.setSingleShot(true);
    QObject::connect(&idleTimer, &QTimer::timeout, &idleTimer, [this] { releaseWhenIdle(); });
}

HiddenPage::~HiddenPage() = default;

void HiddenPage::navigate(const std::string& address) {
    const InUse use(*this);
    if (!page) page = std::make_unique<WebEnginePage>(profile);
    documentPending = true;
    page->navigate(address);
}

std::string HiddenPage::shownAddress() const {
    if (!page) return {};
    const InUse use(*this);
    return page->shownAddress();
}

bool HiddenPage::documentComplete() const {
    if (!page) return true;
    const InUse use(*this);
    return page->documentComplete();
}

bool HiddenPage::busy() const {
    if (!page) return false;
    const InUse use(*this);
    return page->busy();
}

std::string HiddenPage::outerHtml() {
    if (!page) return {};
    const InUse use(*this);
    documentPending = false;
    return page->outerHtml();
}

ServedSource HiddenPage::servedSource() {
    if (!page) return {};
    const InUse use(*this);
    return page->servedSource();
}

void HiddenPage::restartIdleDelay() const {
    if (page && !documentPending && callsUnderWay == 0) idleTimer.start(idleDelay);
}

void HiddenPage::releaseWhenIdle() {
    // A call that began after the delay started restarts it when it ends.
    if (documentPending || callsUnderWay > 0) return;
    page.reset();
    // The page's share of the heap is free now; hand it back to the system rather than keep it
    // for a next crawl that may never come.
    ::malloc_trim(0);
    if (whenReleased) whenReleased();
}

}  // namespace kopirel
