#pragma once
// The shared set-up of the suites that upload to the simulator's shop: a home with credentials and
// the simulator's addresses, the shop authorised through the simulator's login and authorize page,
// and packages written by the package layer's own row builder with picture files beside them.

#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/address_settings.h"
#include "core/credentials.h"
#include "core/program_home.h"
#include "core/queue_window_thread.h"
#include "download/item_record.h"
#include "download/md5.h"
#include "package/csv_layout.h"
#include "package/package_file.h"
#include "support/simulator_process.h"
#include "text/gbk.h"
#include "text/native_path.h"
#include "upload/json_value.h"
#include "upload/shop_authorization.h"
#include "upload/upload_run.h"

namespace kopirel::test {

inline const AppCredential kShopApp{"23456701", "0123456789abcdef0123456789abcdef"};

inline std::filesystem::path freshFolder(const std::string& name) {
    const auto folder = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// A small JPEG-looking picture that differs per seed.
inline std::string testPicture(const std::string& seed) {
    return std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10) + seed + std::string(64, 'p') + "\xFF\xD9";
}

struct WrittenPackage {
    std::string path;  // path text of the CSV
    std::vector<ItemRecord> records;
};

// `count` rows in `layout`: each with two SKUs, two main pictures, one sale-property picture and
// one description picture; every row's outer id is "OUT-<n>". `tweak` may change row n's record
// before it is written.
inline WrittenPackage writeTestPackage(const std::filesystem::path& folder, const std::string& name,
                                       int count, PackageLayout layout,
                                       const std::function<void(ItemRecord&, int n)>& tweak = {}) {
    WrittenPackage written;
    const std::filesystem::path pictures = folder / name;
    std::filesystem::create_directories(pictures / "desc");
    std::string body;
    for (int n = 1; n <= count; ++n) {
        const std::string id = std::to_string(n);
        ItemRecord r;
        r.itemId = "880" + id;
        r.title = "测试宝贝 " + id + " 号, \"新款\"";
        r.cid = "50012019";  // 双肩包: colours, no sizes
        r.locationState = "浙江";
        r.locationCity = "杭州";
        r.price = std::to_string(10 + n) + ".50";
        r.num = "9";
        r.freightPayer = layout == PackageLayout::V4x ? "2" : "1";
        r.postFee = "5.00";
        r.emsFee = "20.00";
        r.expressFee = "8.00";
        r.props = "20000:3000001;1627207:28341;";  // a brand the simulator's categories offer
        r.skuProps = std::to_string(10 + n) + ".50:4:S" + id + "a:1627207:28341;" + std::to_string(11 + n) +
                     ".00:5:S" + id + "b:1627207:28320;;";
        r.inputPids = "13021751";
        r.inputStr = "款号" + id;
        r.outerId = "OUT-" + id;
        r.propertyAlias = "1627207:28341:天蓝;";
        r.sellPoint = "卖点" + id;
        const std::string descFile = gbkPathText(pictures / "desc" / ("d" + id + ".jpg"));
        std::ofstream(nativePath(descFile), std::ios::binary) << testPicture("desc" + id);
        r.description = "<P>描述" + id + "<IMG src=\"\"file://" + descFile + "\"\"></P>";
        for (const char* main : {"m1", "m2"}) {
            std::ofstream(pictures / (std::string(main) + "-" + id + ".tbi"), std::ios::binary)
                << testPicture(std::string(main) + id);
        }
        std::ofstream(pictures / ("p-" + id + ".tbi"), std::ios::binary) << testPicture("prop" + id);
        const std::string mainCode = layout == PackageLayout::V4x ? ":0:" : ":1:";
        r.pictureList = "m1-" + id + mainCode + "0:|;m2-" + id + mainCode + "1:|;p-" + id +
                        (layout == PackageLayout::V4x ? ":1:0:" : ":2:0:") + "1627207:28341|;";
        if (tweak) tweak(r, n);
        body += buildPackageRow(r, layout, "http://item.test/item.htm?id=");
        written.records.push_back(r);
    }
    written.path = gbkPathText(folder / (name + ".csv"));
    std::ofstream(nativePath(written.path), std::ios::binary) << packageFileBytes(layout, body);
    return written;
}

// A simulator with the shop's app among its credentials and a home pointed at it.
class ShopRig {
public:
    explicit ShopRig(std::vector<std::string> flags, const std::string& name = "kopirel-upload")
        : sim(MARKETPLACE_SIM, withCredential(std::move(flags))),
          home(freshFolder(name + "-home")),
          packages(freshFolder(name + "-packages")) {
        prepareProgramHome(home);
        std::ofstream(credentialsFilePath(home)) << "[credentials]\n"
                                                 << kShopApp.appKey << "=" << kShopApp.appSecret << "\n";
        auto reply = sim.client().Get("/_sim/addresses");
        std::string ini = reply ? reply->body : "";
        ini = ini.substr(0, ini.find("[shops]"));
        ini += "oauthAuthorizeAddress=http://127.0.0.1:" + std::to_string(sim.port) + "/oauth/authorize\r\n";
        ini += "oauthTokenAddress=http://127.0.0.1:" + std::to_string(sim.port) + "/oauth/token\r\n";
        std::ofstream(addressesFilePath(home), std::ios::binary) << ini;
        addresses = loadAddressSettings(addressesFilePath(home));
        model.credentials = loadCredentials(credentialsFilePath(home));
    }
    ~ShopRig() {
        std::filesystem::remove_all(home);
        std::filesystem::remove_all(packages);
    }

    static std::vector<std::string> withCredential(std::vector<std::string> flags) {
        flags.push_back("--credential");
        flags.push_back(kShopApp.appKey + ":" + kShopApp.appSecret);
        return flags;
    }

    // The login cookie of the simulator's marketplace for `user`.
    std::string login(const std::string& user) {
        auto reply = sim.client().Post("/login.htm", "username=" + user + "&password=pw",
                                       "application/x-www-form-urlencoded");
        if (!reply) return {};
        const std::string cookie = reply->get_header_value("Set-Cookie");
        return cookie.substr(0, cookie.find(';'));
    }

    // Authorises the shop for `app` as the seller does in the login window; the result of the
    // redirect.
    AuthorizationResult authorize(const std::string& cookie, const AppCredential& app = kShopApp) {
        ShopAuthorization auth(home, addresses, app);
        const std::string address = auth.authorizeAddress("http://127.0.0.1:1/authorized");
        const std::string target = address.substr(address.find("/oauth/"));
        auto reply = sim.client().Get(target, {{"Cookie", cookie}});
        if (!reply || reply->status != 302) return {false, "no redirect"};
        return auth.acceptRedirect(reply->get_header_value("Location"));
    }

    UploadReport upload(const std::string& packagePath, UploadOptions options = {}) {
        QueueWindowThread window;
        UploadRun run(model, addresses, home, window);
        std::optional<UploadReport> report;
        run.setReportCallback([&](const UploadReport& r) { report = r; });
        run.setSleeper([this](std::chrono::milliseconds wait) {
            std::lock_guard lock(waitsLock);
            waits.push_back(wait);
        });
        std::string message;
        if (!run.start(packagePath, options, &message)) {
            UploadReport refused;
            refused.stopReason = message;
            return refused;
        }
        window.drainUntil([&] { return report.has_value(); }, std::chrono::minutes(5));
        return report.value_or(UploadReport{});
    }

    // What the simulator's redirect listener received, one line a request ("" for none).
    std::string redirectedRequests() {
        auto reply = sim.client().Get("/_sim/redirected");
        return reply ? reply->body : std::string();
    }

    JsonValue shopItems() {
        auto reply = sim.client().Get("/_sim/shop-items");
        return parseJson(reply ? reply->body : "").value_or(JsonValue{});
    }

    SimulatorProcess sim;
    std::filesystem::path home;
    std::filesystem::path packages;
    AddressSettings addresses;
    AppModel model;
    std::mutex waitsLock;  // the workers wait at once
    std::vector<std::chrono::milliseconds> waits;
};

}  // namespace kopirel::test
