// An upload killed at arbitrary points and run again: every item is in the shop exactly once, and
// the shop's token never shows in the uploading process's command line or environment.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <map>
#include <random>

#include "text/native_path.h"
#include "upload_rig.h"

namespace kopirel {
namespace {

using test::ShopRig;

pid_t startDriver(const std::string& home, const std::string& package) {
    const pid_t pid = fork();
    if (pid == 0) {
        execl(UPLOAD_DRIVER, UPLOAD_DRIVER, home.c_str(), package.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

std::string procFile(pid_t pid, const char* name) {
    std::string bytes;
    readFileWhole("/proc/" + std::to_string(pid) + "/" + name, bytes);
    return bytes;
}

TEST(UploadKilled, runAgainEveryItemIsInTheShopExactlyOnce) {
    ShopRig rig({"--latency-ms", "5"}, "kopirel-upload-kill");
    ASSERT_TRUE(rig.authorize(rig.login("killer")).ok);
    const std::string token = ShopAuthorization(rig.home, rig.addresses, test::kShopApp).token()->accessToken;
    constexpr int kRows = 20;
    const auto written = test::writeTestPackage(rig.packages, "killed", kRows, PackageLayout::V5x);
    std::mt19937 random(20240101);
    for (int kill = 0; kill < 8; ++kill) {
        const pid_t pid = startDriver(rig.home.string(), written.path);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + random() % 200));
        EXPECT_EQ(procFile(pid, "cmdline").find(token), std::string::npos);
        EXPECT_EQ(procFile(pid, "environ").find(token), std::string::npos);
        ::kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    int status = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const pid_t pid = startDriver(rig.home.string(), written.path);
        waitpid(pid, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) break;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::map<std::string, int> counts;
    // Kept in a variable: the loop would otherwise read the members of a temporary already destroyed.
    const JsonValue shop = rig.shopItems();
    for (const JsonValue& item : shop["items"].items()) ++counts[item.at("params/outer_id").text()];
    EXPECT_EQ(counts.size(), static_cast<std::size_t>(kRows));
    for (const auto& [outerId, count] : counts) EXPECT_EQ(count, 1) << outerId;
}

}  // namespace
}  // namespace kopirel
