#include "core/app_controller.h"

#include <gtest/gtest.h>

#include "core/program_home.h"
#include "core/testing/recording_display.h"
#include "core/testing/recording_platform.h"
#include "text/native_path.h"

namespace kopirel {
namespace {

// Goes into the credentials file so that the start-up test can search the recorded display calls
// for it. It is long enough not to turn up there by chance.
const char* const kSecret = "0123456789abcdef0123456789abcdef";

// Records the pauses start-up makes while window events run.
class QuietPump : public EventPump {
public:
    void processEvents() override {}
    // Only notes the length and returns at once, so the tests do not wait and can still check how
    // long start-up would have paused.
    void pauseWithEvents(int milliseconds) override { pauses.push_back(milliseconds); }
    std::vector<int> pauses;
};

// GoogleTest builds a new fixture for each test, so recorded calls and model state do not carry
// over. Tests that loop over cases share one fixture and build fresh objects where the rows must
// not affect each other.
class AppControllerTest : public ::testing::Test {
protected:
    // Writes two usable entries, the smallest number with which startUp() succeeds. Call it before
    // startUp().
    void giveCredentials() {
        platform.writeOptionsFile(
            "credentials.ini", std::string("[credentials]\r\n12345678=") + kSecret + "\r\n23456788=s2\r\n");
    }

    // A home and desktop with multi-byte names: every options path goes through them.
    RecordingPlatform platform{"程序 目录", "桌面"};
    RecordingDisplay display;
    AppModel model;
    // Needs platform to be built already, because the path comes from its home. Members are built
    // in the order of declaration, so platform has to stay above this line.
    Settings settings{settingsFilePath(platform.programHome())};
    AddressSettings addresses;
    QuietPump events;
    // Declared last because it is handed the members above. It is built after them and destroyed
    // before them.
    AppController controller{display, platform, events, model, settings, addresses};
};

TEST_F(AppControllerTest, afterStartUpTheWindowShowsTheStartPageAndAnIdleList) {
    giveCredentials();
    platform.writeOptionsFile("addresses.ini", "[addresses]\r\nhelpPageAddress=http://127.0.0.1:1/help\r\n");
    platform.writeOptionsFile("options.ini", "[DL_PIC]\r\nqcl=1\r\n[SAVE]\r\ntype=4\r\n");
    ASSERT_TRUE(controller.startUp());

    // The splash went through its stages in order and closed; the main window shows the start page.
    const auto stages = display.startUp();
    // Stops the test here if nothing was recorded, since front() and back() on an empty list are
    // undefined.
    ASSERT_FALSE(stages.empty());
    EXPECT_EQ(stages.front(), (RecordedStartUp{StartUpStage::Splash, 0, "正在连接服务器--"}));
    EXPECT_EQ(stages.back().stage, StartUpStage::Done);
    // Neighbouring stages may share a percentage, but the bar must not run backwards.
    for (std::size_t i = 1; i < stages.size(); ++i) EXPECT_GE(stages[i].percent, stages[i - 1].percent);
    // Start-up makes exactly one pause, of 300 ms. A second pause or another length fails here.
    EXPECT_EQ(events.pauses, std::vector<int>{300});
    ASSERT_TRUE(display.page().has_value());
    EXPECT_EQ(display.page()->page, Page::Start);
    EXPECT_EQ(display.page()->banner, BannerPicture::Start);
    EXPECT_EQ(display.page()->address, addresses.startPageAddress);
    EXPECT_FALSE(addresses.startPageAddress.empty());
    // The last value asks the display to clear the address box.
    EXPECT_EQ(display.mode(), (ModeView{CollectMode::None, "商品地址：", "请输入宝贝地址", true}));
    EXPECT_EQ(display.itemCount(), std::optional<std::size_t>(0));
    // The empty string inside the optional shows that the display was told about an empty path,
    // and was not merely left alone.
    EXPECT_EQ(display.packagePath(), std::optional<std::string>(""));
    // A default CommandState is the idle state: no run, no upload, not paused.
    EXPECT_EQ(display.commandState(), CommandState{});
    ASSERT_TRUE(display.settings().has_value());
    // options.ini above holds qcl=1 and type=4, and the settings shown after loading must be Leave
    // and V4x.
    EXPECT_EQ(display.settings()->linkPolicy, LinkPolicy::Leave);
    EXPECT_EQ(display.settings()->layout, PackageLayout::V4x);
    EXPECT_EQ(platform.trimTimerInterval(), 3000);
    // The help page's address comes when it is shown.
    controller.showHelpPage();
    EXPECT_EQ(display.page()->address, "http://127.0.0.1:1/help");
    // Covers the calls of start-up and of the help page. The secret must not reach the display in
    // any of them, and a failure prints the call that holds it.
    for (const auto& call : display.calls()) EXPECT_EQ(call.find(kSecret), std::string::npos) << call;
}

TEST_F(AppControllerTest, fewerThanTwoCredentialsEndStartUpWithExitCodeZero) {
    const struct {
        const char* name;
        const char* file;  // nullptr: no options folder at all
    } cases[] = {
        {"no options folder", nullptr},
        {"empty file", ""},
        {"one usable entry", "[credentials]\r\nk1=s1\r\nbroken\r\nk2=\r\n"},
        {"garbage", "\xFF\xFE\x81\r\n[credentials\r\n==\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPlatform home;
        RecordingDisplay shown;
        AppModel fresh;
        Settings freshSettings(settingsFilePath(home.programHome()));
        AddressSettings freshAddresses;
        if (c.file) home.writeOptionsFile("credentials.ini", c.file);
        AppController failing(shown, home, events, fresh, freshSettings, freshAddresses);

        EXPECT_FALSE(failing.startUp());
        EXPECT_EQ(home.exitCode(), 0);
        ASSERT_FALSE(shown.startUp().empty());
        EXPECT_EQ(shown.startUp().back().status, "预定信息 加载失败，请重新启动--");
        ASSERT_EQ(shown.messages().size(), 1u);
        EXPECT_EQ(shown.messages()[0].title, "提示");
        EXPECT_EQ(shown.messages()[0].text, "预定信息 加载失败，请重新启动--");
        EXPECT_NE(shown.startUp().back().stage, StartUpStage::Done);
        EXPECT_FALSE(home.trimTimerInterval().has_value());
        EXPECT_EQ(freshSettings.packageLayout(), std::nullopt);  // settings are not loaded
    }
}

// The rows build on each other and their order matters. Going from no mode to Category clears the
// box, choosing Category again does not, and moving on to Store clears it again.
TEST_F(AppControllerTest, aTypedAddressStaysOnlyWhileTheModeStays) {
    const struct {
        CollectMode mode;
        const char* label;
        const char* placeholder;
        bool clearAddress;
    } steps[] = {
        {CollectMode::Category, "列表地址：", "请输入列表地址", true},
        {CollectMode::Category, "列表地址：", "请输入列表地址", false},
        {CollectMode::Store, "店铺地址：", "请输入店铺地址", true},
        {CollectMode::SingleItem, "宝贝地址：", "请输入宝贝地址", true},
        {CollectMode::SingleItem, "宝贝地址：", "请输入宝贝地址", false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        controller.selectMode(step.mode);
        EXPECT_EQ(display.mode(), (ModeView{step.mode, step.label, step.placeholder, step.clearAddress}));
    }
}

// Choosing a mode sets the model, the banner, the description and the input line, and brings up
// the collect page. The page commands change banner, description and page but leave the chosen
// mode as it is.
TEST_F(AppControllerTest, selectModeAndPageCommandsSetBannerLineAndPage) {
    controller.selectMode(CollectMode::Store);
    EXPECT_EQ(model.collectMode.load(), CollectMode::Store);
    ASSERT_TRUE(display.page().has_value());
    EXPECT_EQ(display.page()->banner, BannerPicture::Store);
    EXPECT_EQ(display.page()->description,
              "【店铺模式】 就是采集整个店铺的所有宝贝 只需输入店铺的首页地址即可进行采集");
    EXPECT_EQ(display.mode()->addressLabel, "店铺地址：");
    EXPECT_EQ(display.page()->page, Page::Collect);

    const struct {
        // A pointer to a member function lets one loop run the three page commands.
        void (AppController::*command)();
        BannerPicture banner;
        const char* line;
        Page page;
    } pages[] = {
        {&AppController::showStartPage, BannerPicture::Start, "", Page::Start},
        {&AppController::showSettingsPage, BannerPicture::Settings, "可以对采集的一些信息进行设置",
         Page::Settings},
        {&AppController::showHelpPage, BannerPicture::Help, "", Page::Help},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.line);
        (controller.*p.command)();
        EXPECT_EQ(display.page()->banner, p.banner);
        EXPECT_EQ(display.page()->description, p.line);
        EXPECT_EQ(display.page()->page, p.page);
        // Still the mode chosen at the top of the test, so a user who looks at the settings or the
        // help returns to the same mode.
        EXPECT_EQ(model.collectMode.load(), CollectMode::Store);
    }
}

// "/out/data" has no extension and gets ".csv", which gives the folder "/out/" and the name
// "data", while "/out/data.txt" keeps its own. In the refused rows the path and the name become
// empty, yet the folder is still the one just chosen.
TEST_F(AppControllerTest, packagePathChoices) {
    const struct {
        const char* chosen;  // "" cancels the dialog
        const char* box;
        const char* folder;
        const char* name;
        bool refused;
    } cases[] = {
        {"", "<unchanged>", "/old/", "old", false},
        {"/out/data", "/out/data.csv", "/out/", "data", false},
        {"/out/data.csv", "/out/data.csv", "/out/", "data", false},
        {"/out/data.txt", "/out/data.txt", "/out/", "data", false},
        {"/桌面/数据包/宝贝表", "/桌面/数据包/宝贝表.csv", "/桌面/数据包/", "宝贝表", false},
        {"/out/.csv", "", "/out/", "", true},
        {"/out/my.dir/data", "", "/out/my.dir/", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        RecordingDisplay shown;
        AppModel fresh;
        AppController ui(shown, platform, events, fresh, settings, addresses);
        // Gives the cancelled dialog something to preserve: "/old/old.csv" has the folder "/old/"
        // and the name "old", as the first row expects.
        fresh.run.setPackagePath("/old/old.csv");
        // Sets the dialog's answer in advance, so it must come before choosePackagePath().
        shown.scriptFile(c.chosen);

        ui.choosePackagePath();
        ASSERT_EQ(shown.fileDialogs().size(), 1u);
        EXPECT_TRUE(shown.fileDialogs()[0].save);
        EXPECT_EQ(shown.fileDialogs()[0].filter, "逗号分隔符文件(*.csv)|*.csv");
        EXPECT_EQ(shown.fileDialogs()[0].defaultExtension, ".csv");
        // "<unchanged>" is a mark of this table and no path. On cancel the display must not be
        // told anything, and the model keeps its old path.
        if (std::string(c.box) == "<unchanged>") {
            EXPECT_FALSE(shown.packagePath().has_value());
            EXPECT_EQ(fresh.run.packagePath(), "/old/old.csv");
        } else {
            // A refused name leaves the default ("" shows the hint).
            EXPECT_EQ(shown.packagePath(), std::optional<std::string>(c.box));
            EXPECT_EQ(fresh.run.packagePath(), c.box);
        }
        EXPECT_EQ(fresh.run.packageFolder(), c.folder);
        EXPECT_EQ(fresh.run.packageName(), c.name);
        if (c.refused) {
            ASSERT_EQ(shown.messages().size(), 1u);
            EXPECT_EQ(shown.messages()[0].title, "提示");
            EXPECT_EQ(shown.messages()[0].text, "请检查文件名是否正确！");
        } else {
            EXPECT_TRUE(shown.messages().empty());
        }
    }
}

TEST_F(AppControllerTest, commandsFollowTheRunTheCrawlTheUploadAndTheAuthorisation) {
    const struct {
        Command command;
        bool idle;
        bool running;
        bool collecting;
        bool uploading;
        bool authorizing;
    } table[] = {
        {Command::Generate, true, false, false, false, true},
        {Command::Pause, false, true, false, true, false},
        {Command::Stop, false, true, false, true, false},
        {Command::Add, true, false, false, true, true},
        {Command::Import, true, false, false, true, true},
        {Command::ChoosePath, true, false, true, true, true},
        {Command::ItemList, true, false, true, true, true},
        {Command::Delete, true, false, false, true, true},
        {Command::Clear, true, false, false, true, true},
        {Command::ListMenu, true, false, false, true, true},
        {Command::Upload, true, false, true, false, false},
        {Command::Authorize, true, true, true, false, false},
    };
    for (const bool active : {true, false, true, false}) {
        controller.setRunActive(active);
        EXPECT_EQ(controller.runActive(), active);
        ASSERT_TRUE(display.commandState().has_value());
        for (const auto& row : table) {
            SCOPED_TRACE(static_cast<int>(row.command));
            EXPECT_EQ(display.commandState()->enabled(row.command), active ? row.running : row.idle);
        }
    }
    controller.setCollecting(true);
    for (const auto& row : table) {
        SCOPED_TRACE(static_cast<int>(row.command));
        EXPECT_EQ(display.commandState()->enabled(row.command), row.collecting);
    }
    controller.setCollecting(false);
    controller.setUploadActive(true);
    for (const auto& row : table) {
        SCOPED_TRACE(static_cast<int>(row.command));
        EXPECT_EQ(display.commandState()->enabled(row.command), row.uploading);
    }
    controller.setUploadActive(false);
    controller.setShopAuthorizing(true);
    for (const auto& row : table) {
        SCOPED_TRACE(static_cast<int>(row.command));
        EXPECT_EQ(display.commandState()->enabled(row.command), row.authorizing);
    }
    controller.setShopAuthorizing(false);
    // Pause shows on the state, and a new run is never paused.
    controller.setRunActive(true);
    controller.setRunPaused(true);
    EXPECT_TRUE(display.commandState()->paused);
    controller.setRunActive(false);
    controller.setRunActive(true);
    EXPECT_FALSE(display.commandState()->paused);
}

// closeMainWindow() returns false to say that the window is not to be closed, and hides it
// instead. The program ends only through requestExit() followed by confirmExit().
TEST_F(AppControllerTest, windowCloseHidesAndOnlyTheExitDialogEnds) {
    EXPECT_FALSE(controller.closeMainWindow());
    EXPECT_EQ(display.mainWindow(), WindowState::Hidden);
    controller.restoreMainWindow();
    EXPECT_EQ(display.mainWindow(), WindowState::Restored);
    // No exit code means that the platform was not asked to end the program. Checking for a
    // missing value matters, since 0 is a real exit code here.
    EXPECT_FALSE(platform.exitCode().has_value());

    controller.requestExit();
    EXPECT_TRUE(display.exitDialogOpen());
    controller.cancelExit();
    EXPECT_FALSE(display.exitDialogOpen());
    EXPECT_FALSE(platform.exitCode().has_value());

    controller.setRunActive(true);  // exit does not wait for a run
    controller.requestExit();
    controller.confirmExit();
    EXPECT_EQ(platform.exitCode(), 0);
}

}  // namespace
}  // namespace kopirel
