#include "core/app_controller.h"

#include <gtest/gtest.h>

#include "core/program_home.h"
#include "core/testing/recording_display.h"
#include "core/testing/recording_platform.h"
#include "text/native_path.h"

namespace kopirel {
namespace {

const char* const kSecret = "0123456789abcdef0123456789abcdef";

class AppControllerTest : public ::testing::Test {
protected:
    void giveCredentials() {
        platform.writeOptionsFile(
            "credentials.ini", std::string("[credentials]\r\n12345678=") + kSecret + "\r\n23456788=s2\r\n");
    }

    // A home and desktop with multi-byte names: every options path goes through them.
    RecordingPlatform platform{"程序 目录", "桌面"};
    RecordingDisplay display;
    AppModel model;
    Settings settings{settingsFilePath(platform.programHome())};
    AddressSettings addresses;
    AppController controller{display, platform, model, settings, addresses};
};

// True when `expected` appears in `calls` in this order (other calls may lie between).
::testing::AssertionResult inOrder(const std::vector<std::string>& calls,
                                   const std::vector<std::string>& expected) {
    std::size_t next = 0;
    for (const auto& call : calls) {
        if (next < expected.size() && call == expected[next]) ++next;
    }
    if (next == expected.size()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "missing or out of order: " << expected[next];
}

TEST_F(AppControllerTest, startUpRunsItsStepsInOrder) {
    giveCredentials();
    platform.writeOptionsFile("addresses.ini", "[addresses]\r\nhelpPageAddress=http://127.0.0.1:1/help\r\n");
    ASSERT_TRUE(controller.startUp());

    EXPECT_TRUE(
        inOrder(display.calls(), {"setText AddressLabel 商品地址：",
                                  "setText AddressBox 请输入宝贝地址",
                                  "setText SavePathBox " + savePathHint(),
                                  "setText ItemCountLabel 0",
                                  "step ApplySkin",
                                  "show Splash",
                                  "setBrowserAddress HelpBrowser http://127.0.0.1:1/help",
                                  "setBrowserAddress StartBrowser " + gbkPathText(platform.programHome() / "pages" / "start.html"),
                                  "setText SplashText 正在连接服务器--",
                                  "processPendingEvents",
                                  "setHeight HelpBrowser 440",
                                  "setProgress SplashProgress 50",
                                  "setText SplashText 正在加载软件功能模块--",
                                  "setText SplashText 正在加载预定信息--",
                                  "setProgress SplashProgress 65",
                                  "setBanner Start",
                                  "setHeight MainWindow 625",
                                  "setHeight TabControl 466",
                                  "step ExcludeBannerFromSkin",
                                  "setProgress SplashProgress 85",
                                  "step CreateMenuBar",
                                  "setChecked DownloadDescPicturesBox 1",
                                  "setChecked Layout5xRadio 1",
                                  "step CreateTrayIcon",
                                  "step HideTabHeaders",
                                  "setProgress SplashProgress 100",
                                  "wait 300",
                                  "hide Splash",
                                  "show Main",
                                  "showPage 0"}));
    EXPECT_EQ(model.credentials.count(), 2u);
    EXPECT_EQ(model.credentials.at(1).appSecret, kSecret);
    EXPECT_EQ(addresses.helpPageAddress, "http://127.0.0.1:1/help");
    EXPECT_EQ(settings.packageLayout(), 5);
    EXPECT_EQ(platform.trimTimerInterval(), 3000);
    EXPECT_TRUE(platform.affinityRestricted());
    EXPECT_FALSE(platform.exitCode().has_value());
    EXPECT_TRUE(display.messages().empty());
    EXPECT_EQ(display.enabledOf(Control::PauseButton), false);
    EXPECT_EQ(display.enabledOf(Control::GenerateButton), true);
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
        AppController failing(shown, home, fresh, freshSettings, freshAddresses);

        EXPECT_FALSE(failing.startUp());
        EXPECT_EQ(home.exitCode(), 0);
        EXPECT_EQ(shown.textOf(Control::SplashText), "预定信息 加载失败，请重新启动--");
        ASSERT_EQ(shown.messages().size(), 1u);
        EXPECT_EQ(shown.messages()[0].title, "提示");
        EXPECT_EQ(shown.messages()[0].text, "预定信息 加载失败，请重新启动--");
        EXPECT_FALSE(shown.windowVisible(Window::Main).has_value());
        EXPECT_FALSE(home.trimTimerInterval().has_value());
        EXPECT_EQ(freshSettings.packageLayout(), 0);  // settings are not loaded
    }
}

enum class Step { Select, Type, Press, Leave };
struct PlaceholderStep {
    Step step;
    CollectMode mode;  // Select
    const char* text;  // Type: the typed text; every step: the expected box afterwards
    const char* expected;
};

TEST_F(AppControllerTest, placeholderRulesAcrossModes) {
    const struct {
        const char* name;
        std::vector<PlaceholderStep> steps;
    } cases[] = {
        {"before any mode the box stays empty", {{Step::Press, {}, "", ""}, {Step::Leave, {}, "", ""}}},
        {"the same mode keeps a typed address, another mode replaces it",
         {{Step::Select, CollectMode::Category, "", "请输入列表地址"},
          {Step::Type, {}, "http://shop.test/list", "http://shop.test/list"},
          {Step::Select, CollectMode::Category, "", "http://shop.test/list"},
          {Step::Select, CollectMode::Store, "", "请输入店铺地址"}}},
        {"leaving an empty box restores the mode's placeholder",
         {{Step::Select, CollectMode::SingleItem, "", "请输入宝贝地址"},
          {Step::Press, {}, "", ""},
          {Step::Leave, {}, "", "请输入宝贝地址"},
          {Step::Select, CollectMode::Category, "", "请输入列表地址"},
          {Step::Type, {}, "", ""},
          {Step::Leave, {}, "", "请输入列表地址"},
          {Step::Select, CollectMode::Store, "", "请输入店铺地址"},
          {Step::Type, {}, "", ""},
          {Step::Leave, {}, "", "请输入店铺地址"}}},
        {"any mode's placeholder is emptied on a press",
         {{Step::Select, CollectMode::Store, "", "请输入店铺地址"},
          {Step::Type, {}, "请输入列表地址", "请输入列表地址"},
          {Step::Press, {}, "", ""},
          {Step::Type, {}, "请输入宝贝地址", "请输入宝贝地址"},
          {Step::Press, {}, "", ""}}},
        {"typed texts are left alone",
         {{Step::Select, CollectMode::SingleItem, "", "请输入宝贝地址"},
          {Step::Type, {}, "请输入宝贝地址 ", "请输入宝贝地址 "},
          {Step::Press, {}, "", "请输入宝贝地址 "},
          {Step::Leave, {}, "", "请输入宝贝地址 "}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDisplay shown;
        AppModel fresh;
        AppController ui(shown, platform, fresh, settings, addresses);
        shown.setText(Control::AddressBox, "");
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const PlaceholderStep& s = c.steps[i];
            switch (s.step) {
                case Step::Select:
                    ui.selectMode(s.mode);
                    break;
                case Step::Type:
                    shown.setText(Control::AddressBox, s.text);
                    break;
                case Step::Press:
                    ui.addressBoxPressed();
                    break;
                case Step::Leave:
                    ui.addressBoxLeft();
                    break;
            }
            EXPECT_EQ(shown.textOf(Control::AddressBox), s.expected);
        }
    }
}

TEST_F(AppControllerTest, selectModeAndPageCommandsSetBannerLineAndPage) {
    controller.selectMode(CollectMode::Store);
    EXPECT_EQ(model.collectMode.load(), CollectMode::Store);
    EXPECT_EQ(display.banner(), BannerPicture::Store);
    EXPECT_EQ(display.textOf(Control::ModeDescription),
              "【店铺模式】 就是采集整个店铺的所有宝贝 只需输入店铺的首页地址即可进行采集");
    EXPECT_EQ(display.textOf(Control::AddressLabel), "店铺地址：");
    EXPECT_EQ(display.page(), Page::Collect);

    const struct {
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
        EXPECT_EQ(display.banner(), p.banner);
        EXPECT_EQ(display.textOf(Control::ModeDescription), p.line);
        EXPECT_EQ(display.page(), p.page);
        EXPECT_EQ(model.collectMode.load(), CollectMode::Store);
        EXPECT_EQ(display.textOf(Control::AddressBox), "请输入店铺地址");
    }
}

TEST_F(AppControllerTest, packagePathChoices) {
    const struct {
        const char* chosen;  // "" cancels the dialog
        const char* box;
        const char* folder;
        const char* name;
        bool refused;
    } cases[] = {
        {"", "<hint>", "/old/", "old", false},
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
        AppController ui(shown, platform, fresh, settings, addresses);
        shown.setText(Control::SavePathBox, savePathHint());
        fresh.run.setPackagePath("/old/old.csv");
        shown.scriptFile(c.chosen);

        ui.choosePackagePath();
        ASSERT_EQ(shown.fileDialogs().size(), 1u);
        EXPECT_TRUE(shown.fileDialogs()[0].save);
        EXPECT_EQ(shown.fileDialogs()[0].filter, "逗号分隔符文件(*.csv)|*.csv");
        EXPECT_EQ(shown.fileDialogs()[0].defaultExtension, ".csv");
        EXPECT_EQ(shown.textOf(Control::SavePathBox),
                  std::string(c.box) == "<hint>" ? savePathHint() : c.box);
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

TEST_F(AppControllerTest, runControlsFollowTheRun) {
    const struct {
        Control control;
        bool idle;
        bool running;
    } table[] = {
        {Control::GenerateButton, true, false}, {Control::PauseButton, false, true},
        {Control::StopButton, false, true},     {Control::AddButton, true, false},
        {Control::ImportButton, true, false},   {Control::ChoosePathButton, true, false},
        {Control::ItemListView, true, false},   {Control::DeleteButton, true, false},
        {Control::ClearButton, true, false},
    };
    for (const bool active : {true, false, true}) {
        controller.setRunActive(active);
        EXPECT_EQ(controller.runActive(), active);
        for (const auto& row : table) {
            SCOPED_TRACE(controlName(row.control));
            EXPECT_EQ(display.enabledOf(row.control), active ? row.running : row.idle);
        }
    }
    // The export button, the settings page and the mode switches are not run controls.
    EXPECT_FALSE(display.enabledOf(Control::ExportButton).has_value());
    EXPECT_FALSE(display.enabledOf(Control::SaveSettingsButton).has_value());
    EXPECT_EQ(std::size(kRunControls), std::size(table));
}

TEST_F(AppControllerTest, windowCloseHidesAndOnlyTheExitDialogEnds) {
    EXPECT_FALSE(controller.closeMainWindow());
    EXPECT_EQ(display.windowVisible(Window::Main), false);
    controller.restoreMainWindow();
    EXPECT_EQ(display.windowVisible(Window::Main), true);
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

    display.clearCalls();
    controller.windowActivated();
    controller.windowDeactivated();
    EXPECT_EQ(display.calls(), (std::vector<std::string>{"repaintMenuBar 1", "repaintMenuBar 0"}));
}

}  // namespace
}  // namespace kopirel
