// The upload run against the simulator's shop: what arrives in the shop, and that no fault, limit,
// expired session or second upload adds an item twice.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "core/home_lock.h"
#include "support/zone_scope.h"
#include "text/native_path.h"
#include "upload/upload_journal.h"
#include "upload_rig.h"
#include "web/timed_request.h"

namespace kopirel {
namespace {

using test::ShopRig;

std::string utf8(const std::string& gbk) {
    return gbkToUtf8(gbk);
}

std::map<std::string, int> itemsByOuterId(const JsonValue& shop) {
    std::map<std::string, int> count;
    for (const JsonValue& item : shop["items"].items()) ++count[item.at("params/outer_id").text()];
    return count;
}

TEST(UploadToShop, authorisingNeedsTheMarketplaceLogin) {
    ShopRig rig({});
    EXPECT_FALSE(rig.authorize("market_login=none").ok);
    const AuthorizationResult result = rig.authorize(rig.login("seller1"));
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(ShopAuthorization(rig.home, rig.addresses, test::kShopApp).nick(), "seller1");
}

// The old interface's parameters (taobao.item.add); publish_sim_test.cpp follows the schema methods.
TEST(UploadToShop, everyRowArrivesWithItsFieldsAndPicturesAndOnlyOnce) {
    ShopRig rig({});
    ASSERT_TRUE(rig.authorize(rig.login("seller1")).ok);
    UploadOptions old;
    old.oldInterface = true;
    for (PackageLayout layout : {PackageLayout::V5x, PackageLayout::V4x}) {
        SCOPED_TRACE(iniCode(layout));
        auto written = test::writeTestPackage(rig.packages, "pk" + iniCode(layout), 4, layout);
        // One row the platform refuses: a price with three decimals.
        std::string csv;
        readFileWhole(nativePath(written.path), csv);
        writeFileWhole(nativePath(written.path), replaceAll(csv, "14.50", "14.505"));

        const UploadReport first = rig.upload(written.path, old);
        EXPECT_EQ(first.uploaded, 3);
        ASSERT_EQ(first.failed, 1);
        EXPECT_EQ(first.failures[0].rowNumber, 4);
        EXPECT_NE(first.failures[0].reason.find("sub_code=isv.invalid-parameter:price"), std::string::npos)
            << first.failures[0].reason;
        EXPECT_TRUE(std::filesystem::exists(nativePath(first.failureListPath)));

        // Again: nothing is added twice; then with the price mended the last row goes up too.
        const UploadReport second = rig.upload(written.path, old);
        EXPECT_EQ(second.uploaded, 0);
        EXPECT_EQ(second.uploadedBefore, 3);
        writeFileWhole(nativePath(written.path), csv);
        const UploadReport third = rig.upload(written.path, {true, "", true});
        EXPECT_EQ(third.uploaded, 1);
        EXPECT_EQ(third.uploadedBefore, 3);
        EXPECT_EQ(third.failed, 0);
    }

    const JsonValue shop = rig.shopItems();
    ASSERT_EQ(shop["items"].items().size(), 8u);
    std::map<std::string, const JsonValue*> byTitle;
    // The 5.x package went up first; its items are the ones checked (the 4.x layout has no sell point).
    for (const JsonValue& item : shop["items"].items())
        byTitle.emplace(item.at("params/title").text(), &item);
    const auto written =
        test::writeTestPackage(rig.packages, "pk5", 4, PackageLayout::V5x);  // the same content again
    for (const ItemRecord& r : written.records) {
        SCOPED_TRACE(r.outerId);
        ASSERT_TRUE(byTitle.count(utf8(r.title)));
        const JsonValue& params = (*byTitle[utf8(r.title)])["params"];
        EXPECT_EQ(params["price"].text(), r.price);
        EXPECT_EQ(params["num"].text(), "9");
        EXPECT_EQ(params["props"].text(), "20000:3000001;1627207:28341");
        const std::string id = r.outerId.substr(4);
        EXPECT_EQ(params["sku_prices"].text(), r.price + "," + std::to_string(11 + std::stoi(id)) + ".00");
        EXPECT_EQ(params["sku_quantities"].text(), "4,5");
        EXPECT_EQ(params["sku_properties"].text(), "1627207:28341,1627207:28320");
        EXPECT_EQ(params["property_alias"].text(), utf8("1627207:28341:天蓝"));
        EXPECT_EQ(params["freight_payer"].text(), "seller");
        EXPECT_EQ(params["sell_point"].text(), utf8(r.sellPoint));
        // The description names the picture space's copy, whose bytes are the local picture's.
        const std::string desc = params["desc"].text();
        EXPECT_EQ(desc.find("file://"), std::string::npos) << desc;
        const std::size_t at = desc.find("/space/");
        ASSERT_NE(at, std::string::npos);
        const std::string spaced = desc.substr(at + 7, desc.find('"', at) - at - 7);
        EXPECT_EQ(shop.at("picture_space")[spaced].text(), md5Hex(test::testPicture("desc" + id)));
        const JsonValue& item = *byTitle[utf8(r.title)];
        EXPECT_EQ(item.at("images")["0"].text(), md5Hex(test::testPicture("m1" + id)));
        EXPECT_EQ(item.at("images")["1"].text(), md5Hex(test::testPicture("m2" + id)));
        EXPECT_EQ(item.at("prop_images")["1627207:28341"].text(), md5Hex(test::testPicture("prop" + id)));
        EXPECT_EQ(params["approve_status"].text(), id == "4" ? "onsale" : "instock");
    }
}

// The upload uses the app the settings name ("" the first credential). A token holds only for the
// app it was granted to, and a key that is no longer in credentials.ini is refused by name, never
// swapped for another app (whose token may belong to another shop).
TEST(UploadToShop, theSettingsAppChoosesTheCredentialAndItsToken) {
    const AppCredential second{"34567802", "fedcba9876543210fedcba9876543210"};
    ShopRig rig({"--credential", second.appKey + ":" + second.appSecret});
    rig.model.credentials.add(second);
    const auto written = test::writeTestPackage(rig.packages, "apps", 1, PackageLayout::V5x);
    struct Case {
        const char* name;
        const AppCredential* authorized;  // the app the shop is authorised for before the upload
        std::string appKey;               // the setting
        std::string refusal;              // part of the refusal; "" when the row goes up
    };
    const Case cases[] = {
        {"the first app by default, authorised for the second", &second, "",
         "店铺是用应用 34567802 授权的，现在设置的上传应用是 23456701"},
        {"a key no longer in credentials.ini", &second, "99999999",
         "设置中选择的上传应用 99999999 已不在 credentials.ini 中"},
        {"the second app, named", &second, second.appKey, ""},
        {"the first app, named, authorised for it again", &test::kShopApp, test::kShopApp.appKey, ""},
    };
    int added = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(rig.authorize(rig.login("seller1"), *c.authorized).ok);
        // Each case starts from a package not uploaded yet.
        std::filesystem::remove(nativePath(journalPathFor(written.path)));
        const UploadReport report = rig.upload(written.path, {false, c.appKey});
        if (!c.refusal.empty()) {
            EXPECT_NE(report.stopReason.find(c.refusal), std::string::npos) << report.stopReason;
            EXPECT_EQ(report.uploaded, 0);
            continue;
        }
        EXPECT_EQ(report.uploaded, 1) << report.stopReason;
        const auto items = rig.shopItems()["items"].items();
        ASSERT_EQ(items.size(), static_cast<std::size_t>(++added));
        EXPECT_EQ(items.back()["app_key"].text(), c.authorized->appKey);
    }
}

TEST(UploadToShop, faultsLimitsAndExpiredSessionsNeverAddAnItemTwice) {
    ShopRig rig({"--upload-fault-rate", "0.25", "--call-limit-every", "7", "--session-expire-after", "60",
                 "--seed", "3"});
    ASSERT_TRUE(rig.authorize(rig.login("seller2")).ok);
    const auto written = test::writeTestPackage(rig.packages, "faulty", 12, PackageLayout::V5x);
    int uploaded = 0;
    for (int attempt = 0; attempt < 30 && uploaded < 12; ++attempt) {
        const UploadReport report = rig.upload(written.path);
        uploaded = report.uploaded + report.uploadedBefore;
    }
    EXPECT_EQ(uploaded, 12);
    const auto counts = itemsByOuterId(rig.shopItems());
    EXPECT_EQ(counts.size(), 12u);
    for (const auto& [outerId, count] : counts) EXPECT_EQ(count, 1) << outerId;
    // Call limits were waited out with the doubling backoff.
    ASSERT_FALSE(rig.waits.empty());
    for (auto wait : rig.waits) EXPECT_LE(wait, UploadBackoff{}.longest);
    // The token is in its own file only.
    const std::string token = ShopAuthorization(rig.home, rig.addresses, test::kShopApp).token()->accessToken;
    EXPECT_EQ(rig.model.log.text().find(token), std::string::npos);
    for (const auto& folder : {rig.home, rig.packages}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file() || entry.path() == shopTokenPath(rig.home)) continue;
            std::string bytes;
            readFileWhole(entry.path(), bytes);
            EXPECT_EQ(bytes.find(token), std::string::npos) << entry.path();
        }
    }
}

// Every expired session is refreshed, however often it expires in a run.
TEST(UploadToShop, everyExpiredSessionIsRefreshed) {
    ShopRig rig({"--session-expire-after", "4"});
    ASSERT_TRUE(rig.authorize(rig.login("seller3")).ok);
    const auto written = test::writeTestPackage(rig.packages, "expiring", 6, PackageLayout::V5x);
    const UploadReport report = rig.upload(written.path);
    EXPECT_FALSE(report.stopped) << report.stopReason;
    EXPECT_FALSE(report.authorizationLost);
    EXPECT_EQ(report.uploaded, 6);
    const auto counts = itemsByOuterId(rig.shopItems());
    EXPECT_EQ(counts.size(), 6u);
    for (const auto& [outerId, count] : counts) EXPECT_EQ(count, 1) << outerId;
}

// The platform allows ten minutes from China's time: a machine in any zone uploads.
TEST(UploadToShop, callsAreAcceptedWhateverTheMachinesTimeZone) {
    ShopRig rig({});
    ASSERT_TRUE(rig.authorize(rig.login("seller5")).ok);
    int rows = 0;
    for (const char* zone : {"UTC", "America/New_York", "Pacific/Kiritimati", "Asia/Shanghai"}) {
        SCOPED_TRACE(zone);
        test::ZoneScope scope(zone);
        const auto written = test::writeTestPackage(rig.packages, std::string("zone") + std::to_string(rows),
                                                    1, PackageLayout::V5x);
        const UploadReport report = rig.upload(written.path);
        EXPECT_EQ(report.uploaded, 1)
            << (report.failures.empty() ? report.stopReason : report.failures[0].reason);
        ++rows;
    }
    EXPECT_EQ(rig.shopItems()["items"].items().size(), 4u);
}

// One upload of a package at a time: another process holding the package's lock is named, and
// nothing goes up until it lets go.
TEST(UploadToShop, aSecondUploadOfThePackageIsRefusedNamingTheHolder) {
    ShopRig rig({});
    ASSERT_TRUE(rig.authorize(rig.login("seller6")).ok);
    const auto written = test::writeTestPackage(rig.packages, "locked", 2, PackageLayout::V5x);
    // A shell that takes the lock as another upload does (its process id in the file) and holds it
    // until its standard input closes. Only exec follows the fork.
    const std::string lockPath = gbkToUtf8(uploadLockPathFor(written.path));
    int toChild[2];
    int fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(toChild[0], 0);
        ::dup2(fromChild[1], 1);
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) ::close(fd);
        ::execl("/bin/sh", "sh", "-c",
                "exec 9<>\"$1\" && flock -x 9 && printf '%d\\n' $$ >&9 && echo held && read line", "sh",
                lockPath.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    char held[5] = {};
    ASSERT_EQ(::read(fromChild[0], held, 5), 5);
    const UploadReport refused = rig.upload(written.path);
    EXPECT_NE(refused.stopReason.find("正在由另一个上传使用（进程 " + std::to_string(child) + " sh）"),
              std::string::npos)
        << refused.stopReason;
    EXPECT_TRUE(rig.shopItems()["items"].items().empty());
    ::close(toChild[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(fromChild[0]);
    EXPECT_EQ(rig.upload(written.path).uploaded, 2);
    EXPECT_EQ(rig.shopItems()["items"].items().size(), 2u);
}

// Answers lost after the shop stored the call, a redirecting gateway, "retry later" answers and
// dropped connections: each item is in the shop once, and nothing reaches another host.
TEST(UploadToShop, lostAnswersFaultsAndRedirectsNeverAddAnItemTwice) {
    struct Case {
        const char* name;
        std::vector<std::string> flags;
        int rows;
        std::string outerId;  // "" keeps the package's "OUT-<n>"
        int uploaded;         // in one run
    };
    const Case cases[] = {
        {"every submit's answer lost on a kept-alive connection", {"--lose-answers-every", "1"}, 6, "", 6},
        {"an outer id with a comma", {"--lose-answers-every", "1"}, 1, "OUT,1", 1},
        {"an outer id with quotes", {"--lose-answers-every", "1"}, 1, "O\"U'T", 1},
        {"every creating call's answer lost",
         {"--lose-answers-every", "1", "--lose-answer-methods",
          "item.add,item.publish.submit,picture.upload,item.img.upload,item.propimg.upload"},
         4,
         "",
         4},
        {"a fifth of the calls retry later, drop or lose their answers",
         {"--upload-fault-rate", "0.2", "--upload-faults", "isp,drop,lost,cut", "--seed", "5"},
         30,
         "",
         30},
        {"the gateway redirects to another host", {"--redirect-gateway-to", "listener"}, 2, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShopRig rig(c.flags);
        ASSERT_TRUE(rig.authorize(rig.login("seller7")).ok);
        const auto written = test::writeTestPackage(rig.packages, "lost", c.rows, PackageLayout::V5x);
        if (!c.outerId.empty()) {
            std::string csv;
            readFileWhole(nativePath(written.path), csv);
            writeFileWhole(nativePath(written.path),
                           replaceAll(csv, "\"OUT-1\"", "\"" + replaceAll(c.outerId, "\"", "\"\"") + "\""));
        }
        const UploadReport report = rig.upload(written.path);
        EXPECT_EQ(report.uploaded, c.uploaded)
            << (report.failures.empty() ? report.stopReason : report.failures[0].reason);
        const JsonValue shop = rig.shopItems();
        const auto counts = itemsByOuterId(shop);
        EXPECT_EQ(counts.size(), static_cast<std::size_t>(c.uploaded));
        for (const auto& [outerId, count] : counts) EXPECT_EQ(count, 1) << outerId;
        if (!c.outerId.empty() && !counts.empty()) {
            EXPECT_EQ(counts.begin()->first, utf8(c.outerId));
        }
        for (const JsonValue& item : shop["items"].items()) {
            EXPECT_EQ(item["image_count"].text(), "2") << item.serialize();
            EXPECT_EQ(item["prop_image_count"].text(), "1") << item.serialize();
        }
        EXPECT_EQ(rig.redirectedRequests(), "");
        if (c.flags.front() == "--lose-answers-every") {
            EXPECT_GT(rig.sim.counter("submit.answer-lost"), 0);
        }
        if (c.uploaded == 0) {
            EXPECT_EQ(report.failed, c.rows);
            EXPECT_NE(report.failures[0].reason.find("转到其他地址"), std::string::npos)
                << report.failures[0].reason;
        }
    }
}

// A token endpoint that redirects gets no secret; a session that cannot be refreshed stops the
// run and says so.
TEST(UploadToShop, theTokenEndpointsRedirectAndAFailedRefreshStopTheRun) {
    {
        ShopRig rig({"--redirect-token-to", "listener"});
        EXPECT_FALSE(rig.authorize(rig.login("seller8")).ok);
        EXPECT_EQ(rig.redirectedRequests(), "");
    }
    ShopRig rig({"--expire-session-every", "3"});
    ASSERT_TRUE(rig.authorize(rig.login("seller8")).ok);
    ShopToken token = *ShopAuthorization(rig.home, rig.addresses, test::kShopApp).token();
    token.refreshToken = "no-longer-valid";
    ASSERT_TRUE(saveShopToken(rig.home, token));
    const auto written = test::writeTestPackage(rig.packages, "lost-session", 3, PackageLayout::V5x);
    const UploadReport report = rig.upload(written.path);
    EXPECT_TRUE(report.stopped);
    EXPECT_TRUE(report.authorizationLost);
    EXPECT_NE(report.stopReason.find("店铺授权已失效且无法刷新"), std::string::npos) << report.stopReason;
}

TEST(UploadToShop, anUnreadableJournalIsNeverWrittenOver) {
    ShopRig rig({});
    ASSERT_TRUE(rig.authorize(rig.login("seller4")).ok);
    const auto written = test::writeTestPackage(rig.packages, "journal", 1, PackageLayout::V5x);
    writeFileWhole(nativePath(journalPathFor(written.path)), "{broken");
    const UploadReport report = rig.upload(written.path);
    EXPECT_NE(report.stopReason, "");
    std::string bytes;
    readFileWhole(nativePath(journalPathFor(written.path)), bytes);
    EXPECT_EQ(bytes, "{broken");
    EXPECT_TRUE(rig.shopItems()["items"].items().empty());
}

}  // namespace
}  // namespace kopirel
