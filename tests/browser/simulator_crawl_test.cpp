// The crawl through the real browser against the loopback marketplace, an implementation of the
// marketplace's pages written independently of the engine: every one of the five listing layouts
// must come through the browser's document and the layout patterns.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "browser/browser_profile.h"
#include "browser/qt_event_pump.h"
#include "browser/web_engine_page.h"
#include "collect/link_collector.h"
#include "core/address_settings.h"
#include "core/testing/recording_display.h"
#include "text/gbk.h"
#include "web/timed_request.h"

namespace kopirel {
namespace {

// The simulator as a child process; it prints "port N" first and stops on SIGTERM.
class SimulatorProcess {
public:
    explicit SimulatorProcess(std::vector<std::string> arguments) {
        // Everything the child needs is made before the fork: between fork and exec a threaded
        // process may only make async-signal-safe calls.
        std::string program = KOPIREL_MARKETPLACE_SIM;
        std::vector<char*> argv{program.data()};
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        if (FILE* stream = ::fdopen(out[0], "r")) {
            int number = 0;
            if (std::fscanf(stream, "port %d", &number) == 1) port = number;
            std::fclose(stream);
        } else {
            ::close(out[0]);
        }
    }
    ~SimulatorProcess() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    pid_t pid = -1;
    int port = 0;
};

class NoRangeDialog : public PageRangePrompt {
public:
    std::optional<PageRange> askPageRange(int) override { return std::nullopt; }
};

TEST(SimulatorCrawl, everyListingLayoutComesThroughTheBrowser) {
    SimulatorProcess simulator({"--port", "0", "--shops", "5", "--items", "3", "--page-size", "20"});
    ASSERT_GT(simulator.port, 0);
    const std::string hostPort = "127.0.0.1:" + std::to_string(simulator.port);

    // Item id and price of every item, by shop (tab-separated: shop, index, category, id, price, ...).
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> expected;
    for (const std::string& line : gbkSplit(fetchWithTimeout("http://" + hostPort + "/_sim/items"), "\n")) {
        const std::vector<std::string> fields = gbkSplit(line, "\t");
        if (fields.size() >= 5) expected[fields[0]].emplace_back(fields[3], fields[4]);
    }
    ASSERT_EQ(expected.size(), 5u);

    BrowserProfile profile(std::filesystem::path(std::getenv("KOPIREL_HOME")) / "sim-profile");
    WebEnginePage page(profile);
    QtEventPump events;
    NoRangeDialog noDialog;
    AddressSettings addresses;
    addresses.itemPageHost = hostPort + "/taobao-item";
    addresses.tmallItemPageHost = hostPort + "/tmall-item";
    addresses.securityPageAddress = "http://" + hostPort + "/security/";

    for (int shop = 1; shop <= 5; ++shop) {
        SCOPED_TRACE("shop " + std::to_string(shop));
        AppModel model;
        RecordingDisplay display;
        LinkCollector collector(model, display, addresses, page, events, noDialog);
        model.collectMode = CollectMode::Store;
        // The shop is chosen by its host name; the test's browser maps *.shop.test to 127.0.0.1.
        display.setText(Control::AddressBox, "http://shop" + std::to_string(shop) + ".shop.test:" +
                                                 std::to_string(simulator.port) + "/");
        collector.addToList();

        const auto& items = expected[std::to_string(shop)];
        ASSERT_EQ(model.items.count(), items.size()) << gbkToUtf8(model.log.text());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const ItemRow row = *model.items.row(i);
            EXPECT_EQ(row.itemId, items[i].first);
            EXPECT_EQ(row.price, items[i].second);
            EXPECT_FALSE(row.title.empty());
            EXPECT_EQ(row.address, "http://" + addresses.itemPageHost + "/item.htm?id=" + items[i].first);
        }
    }
}

}  // namespace
}  // namespace kopirel
