#pragma once
// A scripted hidden browser on a fake clock: pages complete after a scripted time of pausing,
// so the browser wait runs without real sleeps.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "web/browser_fetch.h"
#include "web/browser_page.h"

namespace kopirel::testing {

struct FakeClock {
    long long nowMs = 0;
};

class FakeEventPump : public EventPump {
public:
    explicit FakeEventPump(FakeClock& sharedClock) : clock(sharedClock) {}
    void processEvents() override {
        ++eventRounds;
        if (onEvents) onEvents();
    }
    void pauseWithEvents(int milliseconds) override {
        pauses.push_back(milliseconds);
        clock.nowMs += milliseconds;
    }

    FakeClock& clock;
    std::function<void()> onEvents;  // a window command arriving while events run
    int eventRounds = 0;
    std::vector<int> pauses;
};

struct ScriptedPage {
    std::string html;          // the outer HTML, UTF-8, as the browser hands it over
    std::string shownAddress;  // after redirects; the requested address when empty
    long long completeAfterMs = 0;
    bool neverCompletes = false;
    ServedSource served;  // the bytes as the server sent them; none by default
};

class ScriptedBrowserPage : public BrowserPage {
public:
    explicit ScriptedBrowserPage(FakeClock& sharedClock) : clock(sharedClock) {}

    // The page for one address; every other address gets `fallback`.
    std::map<std::string, ScriptedPage> pages;
    ScriptedPage fallback;
    std::vector<std::string> navigations;

    void navigate(const std::string& address) override {
        navigations.push_back(address);
        const auto it = pages.find(address);
        current = it == pages.end() ? fallback : it->second;
        if (current.shownAddress.empty()) current.shownAddress = address;
        loadStartMs = clock.nowMs;
    }
    std::string shownAddress() const override { return current.shownAddress; }
    bool documentComplete() const override {
        return !current.neverCompletes && clock.nowMs - loadStartMs >= current.completeAfterMs;
    }
    bool busy() const override { return !documentComplete(); }
    std::string outerHtml() override { return current.html; }
    ServedSource servedSource() override { return current.served; }

private:
    FakeClock& clock;
    ScriptedPage current;
    long long loadStartMs = 0;
};

}  // namespace kopirel::testing
