#pragma once
// A download run wired to real parts: the loopback marketplace (gateway and picture host), a
// temporary desktop and home, a recording display and a window-thread queue that the test thread
// drains as the window thread.

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/address_settings.h"
#include "core/app_controller.h"
#include "core/model.h"
#include "core/program_home.h"
#include "core/queue_window_thread.h"
#include "core/settings.h"
#include "core/testing/recording_display.h"
#include "core/testing/recording_platform.h"
#include "package/completion_report.h"
#include "run/download_run.h"
#include "support/fake_marketplace.h"
#include "support/item_reply.h"
#include "support/test_credentials.h"

namespace kopirel::test {

struct RunRig {
    // Declared first, destroyed last: workers still finishing a transfer find the server alive.
    FakeMarketplace market;
    RecordingPlatform platform;
    RecordingDisplay display;
    QueueWindowThread window;
    AppModel model;
    Settings settings{settingsFilePath(platform.programHome())};
    AddressSettings addresses;
    struct : EventPump {
        void processEvents() override {}
        void pauseWithEvents(int) override {}
    } events;
    AppController controller{display, platform, events, model, settings, addresses};
    std::unique_ptr<DownloadRun> run;

    explicit RunRig(std::size_t credentialCount = 3) {
        for (std::size_t i = 0; i < credentialCount && i < std::size(kMarketCredentials); ++i) {
            const AppCredential credential{std::string(kMarketCredentials[i].appKey),
                                           std::string(kMarketCredentials[i].appSecret)};
            model.credentials.add(credential);
            market.addCredential(credential.appKey, credential.appSecret);
        }
        addresses.openPlatformGateway = market.gatewayAddress();
        addresses.tmallItemPagePrefix = "http://detail.tmall.test/item.htm?id=";
        settings.setPackageLayout(PackageLayout::V5x);
        settings.setDescPictureMode(DescPictureMode::All);
        settings.setDescPictureFailPolicy(FailPolicy::Retry);
        settings.setDescLinkPolicy(LinkPolicy::Remove);
        // As in the program, every log line reaches the window through the window thread.
        model.log.setObserver(
            [this](const std::string& line) { window.post([this, line] { display.appendLog(line); }); });
        run =
            std::make_unique<DownloadRun>(model, settings, addresses, controller, display, platform, window);
    }

    // Held answers are let go first, so that the run can end its workers.
    ~RunRig() { market.releaseHeldAnswers(); }
    RunRig(const RunRig&) = delete;
    RunRig& operator=(const RunRig&) = delete;

    // Lists an item the gateway knows, with `pictures` main pictures from the picture host.
    void addItem(int number, int pictures = 1) {
        const std::string id = std::to_string(100000 + number);
        std::vector<std::string> urls;
        for (int i = 0; i < pictures; ++i)
            urls.push_back(market.pictureAddress(i % 2 == 0 ? "good.jpg" : "good.png"));
        market.setItemReply(id, itemReply("Item " + std::to_string(number), urls,
                                          "&lt;a href=&quot;http://other.shop/&quot;&gt;shop&lt;/a&gt;"));
        model.items.append("Item " + std::to_string(number), "9.90", "http://item.test/item.htm?id=" + id,
                           id);
    }
    static std::string idOf(int number) { return std::to_string(100000 + number); }

    // Presses "生成数据包" and plays the window thread until the run is over.
    bool runToEnd(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        run->startRun();
        return waitForEnd(limit);
    }
    bool waitForEnd(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        return window.drainUntil([this] { return !run->active(); }, limit);
    }

    std::vector<std::string> listedIds() const {
        std::vector<std::string> ids;
        for (const ItemRow& row : model.items.rows()) ids.push_back(row.itemId);
        return ids;
    }
};

}  // namespace kopirel::test
