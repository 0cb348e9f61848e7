#include "core/settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/program_home.h"
#include "core/setting_texts.h"
#include "core/testing/recording_display.h"
#include "core/testing/recording_platform.h"
#include "text/native_path.h"

namespace kopirel {
namespace {

class SettingsTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return settingsFilePath(platform.programHome()); }
    void storeFile(const std::string& bytes) { platform.writeOptionsFile("options.ini", bytes); }
    std::string fileText() const {
        std::string bytes;
        readFileWhole(file(), bytes);
        return bytes;
    }
    std::vector<std::string> messageTexts() const {
        std::vector<std::string> texts;
        for (const auto& m : display.messages()) texts.push_back(m.title + "|" + m.text);
        return texts;
    }

    RecordingPlatform platform;
    RecordingDisplay display;
    Settings settings{file()};
};

// The page in the order of its controls; the choices by their INI numbers (0 for none).
SettingsPageValues values(bool download, bool taobaoOnly, int fall, int qcl, const char* replacement,
                          bool custom, bool remove, bool layout4x) {
    auto code = [](int number) { return number == 0 ? std::string() : std::to_string(number); };
    return {download,
            taobaoOnly,
            failPolicyFromIniCode(code(fall), FailPolicy::None).value(),
            linkPolicyFromIniCode(code(qcl), LinkPolicy::None).value(),
            replacement,
            custom,
            remove,
            layout4x ? PackageLayout::V4x : PackageLayout::V5x,
            "",
            ApproveStatus::Instock};
}

SettingsPageValues withUpload(SettingsPageValues page, const char* appKey, ApproveStatus status) {
    page.uploadAppKey = appKey;
    page.approveStatus = status;
    return page;
}

struct LoadCase {
    const char* name;
    const char* file;  // nullptr: no file at all
    SettingsPageValues page;
    AppliedSettings applied;
    bool taobaoBoxEnabled;
};

// The page of a freshly created window is all false/0/"" (SettingsPageValues{}); a value the key
// table does not know leaves that state in place.
const LoadCase kLoadCases[] = {
    {"no file",
     nullptr,
     values(true, false, 3, 2, "", false, false, false),
     {DescPictureMode::All, FailPolicy::Retry, PackageLayout::V5x},
     true},
    {"empty file",
     "",
     values(true, false, 3, 2, "", false, false, false),
     {DescPictureMode::All, FailPolicy::Retry, PackageLayout::V5x},
     true},
    {"download 假, taobao_only 真",
     "[DL_PIC]\r\ndownload=假\r\ntaobao_only=真\r\n",
     values(false, true, 3, 2, "", false, false, false),
     {DescPictureMode::None, FailPolicy::Retry, PackageLayout::V5x},
     false},
    {"download and taobao_only 真",
     "[DL_PIC]\r\ndownload=真\r\ntaobao_only=真\r\n",
     values(true, true, 3, 2, "", false, false, false),
     {DescPictureMode::TaobaoSpaceOnly, FailPolicy::Retry, PackageLayout::V5x},
     true},
    {"download other text",
     "[DL_PIC]\r\ndownload=yes\r\n",
     values(false, false, 3, 2, "", false, false, false),
     {DescPictureMode::None, FailPolicy::Retry, PackageLayout::V5x},
     false},
    {"every key set",
     "[DL_PIC]\r\nfall=1\r\nqcl=3\r\nqcllr=http://我的店.test/\r\nzly=1\r\nxsby=1\r\n[SAVE]\r\ntype=4\r\n",
     values(true, false, 1, 3, "http://我的店.test/", true, true, true),
     {DescPictureMode::All, FailPolicy::Keep, PackageLayout::V4x},
     true},
    {"fall 2, qcl 1",
     "[DL_PIC]\r\nfall=2\r\nqcl=1\r\n",
     values(true, false, 2, 1, "", false, false, false),
     {DescPictureMode::All, FailPolicy::Delete, PackageLayout::V5x},
     true},
    {"unknown values",
     "[DL_PIC]\r\nfall=7\r\nqcl=x\r\nzly=abc\r\nxsby=0\r\n[SAVE]\r\ntype=4.x\r\n",
     values(true, false, 0, 0, "", true, true, false),
     {DescPictureMode::All, FailPolicy::None, PackageLayout::V5x},
     true},
    {"type 5",
     "[SAVE]\r\ntype=5\r\n",
     values(true, false, 3, 2, "", false, false, false),
     {DescPictureMode::All, FailPolicy::Retry, PackageLayout::V5x},
     true},
    {"type empty, zly 2",
     "[DL_PIC]\r\nzly=2\r\n[SAVE]\r\ntype=\r\n",
     values(true, false, 3, 2, "", false, false, false),
     {DescPictureMode::All, FailPolicy::Retry, PackageLayout::V5x},
     true},
    {"upload with another app, items on sale",
     "[UPLOAD]\r\napp_key=23456701\r\napprove_status=onsale\r\n",
     withUpload(values(true, false, 3, 2, "", false, false, false), "23456701", ApproveStatus::Onsale),
     {DescPictureMode::All, FailPolicy::Retry, PackageLayout::V5x},
     true},
    {"unknown approve_status",
     "[UPLOAD]\r\napprove_status=上架\r\n",
     values(true, false, 3, 2, "", false, false, false),
     {DescPictureMode::All, FailPolicy::Retry, PackageLayout::V5x},
     true},
    {"garbage",
     "\x81\xFF\x01[[[=\r\n=\r\n]]\xA1",
     values(true, false, 3, 2, "", false, false, false),
     {DescPictureMode::All, FailPolicy::Retry, PackageLayout::V5x},
     true},
};

TEST_F(SettingsTest, loadFollowsTheKeyTable) {
    for (const LoadCase& c : kLoadCases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        std::filesystem::remove_all(optionsFolder(platform.programHome()), ec);
        if (c.file) storeFile(c.file);
        Settings fresh(file());
        // What the page shows is what the store holds.
        EXPECT_EQ(loadSettings(fresh), c.page);
        EXPECT_EQ(fresh.pageValues(), c.page);
        EXPECT_EQ(fresh.applied(), c.applied);
        EXPECT_EQ(c.page.downloadDescPictures, c.taobaoBoxEnabled);
    }
}

TEST_F(SettingsTest, unknownValueKeepsTheEarlierState) {
    storeFile("[DL_PIC]\r\nfall=1\r\nqcl=1\r\n");
    loadSettings(settings);
    storeFile("[DL_PIC]\r\nfall=9\r\nqcl=\xB0\xA1\r\n");
    loadSettings(settings);
    EXPECT_EQ(settings.failPolicy(), FailPolicy::Keep);
    EXPECT_EQ(settings.descPictureFailPolicy(), FailPolicy::Keep);
    EXPECT_EQ(settings.descLinkPolicy(), LinkPolicy::Leave);
}

TEST_F(SettingsTest, saveWithoutFailurePolicyWritesOnlyTheFirstTwoKeys) {
    storeFile("[DL_PIC]\r\nfall=2\r\n");
    settings.setPageValues(values(true, true, 0, 2, "", true, false, true));
    EXPECT_FALSE(saveSettings(settings, display));
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"信息：|请设置图片下载失败处理方式"});
    EXPECT_EQ(fileText(), "[DL_PIC]\r\nfall=2\r\ndownload=真\r\ntaobao_only=真\r\n");
    EXPECT_EQ(settings.applied(),
              (AppliedSettings{DescPictureMode::TaobaoSpaceOnly, FailPolicy::None, std::nullopt}));
}

TEST_F(SettingsTest, saveReplaceWithEmptyTextStopsAfterQcl) {
    storeFile("[DL_PIC]\r\nqcllr=http://old.test/\r\nzly=1\r\n");
    settings.setPageValues(values(false, false, 2, 3, "", false, true, false));
    EXPECT_FALSE(saveSettings(settings, display));
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"信息：|请填写待替换链接！"});
    EXPECT_EQ(fileText(),
              "[DL_PIC]\r\nqcllr=http://old.test/"
              "\r\nzly=1\r\ndownload=假\r\ntaobao_only=假\r\nfall=2\r\nqcl=3\r\n");
    EXPECT_EQ(settings.applied(), (AppliedSettings{DescPictureMode::None, FailPolicy::Delete, std::nullopt}));
}

TEST_F(SettingsTest, fullSaveCreatesTheFolderAndLoadsBackTheSamePage) {
    ASSERT_FALSE(std::filesystem::exists(optionsFolder(platform.programHome())));
    SettingsPageValues page =
        withUpload(values(true, false, 3, 3, "http://我的店.test/?a=1", true, false, true), "23456701",
                   ApproveStatus::Onsale);
    page.uploadInterface = UploadInterface::ItemAdd;
    settings.setPageValues(page);
    EXPECT_TRUE(saveSettings(settings, display));
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"提示|已经保存！"});
    EXPECT_EQ(
        fileText(),
        "[DL_PIC]\r\ndownload=真\r\ntaobao_only=假\r\nfall=3\r\nqcl=3\r\nqcllr=http://我的店.test/?a=1\r\n"
        "zly=1\r\nxsby=2\r\n[SAVE]\r\ntype=4\r\n[UPLOAD]\r\napp_key=23456701\r\napprove_status=onsale\r\n"
        "interface=item_add\r\n");
    EXPECT_EQ(settings.applied(),
              (AppliedSettings{DescPictureMode::All, FailPolicy::Retry, PackageLayout::V4x}));

    Settings reloaded(file());
    loadSettings(reloaded);
    EXPECT_EQ(reloaded.pageValues(), page);
    EXPECT_EQ(reloaded.applied(), settings.applied());
}

TEST_F(SettingsTest, failedWriteIsReportedInsteadOfSaved) {
    // A plain file named "options" keeps the folder from being created.
    ASSERT_TRUE(writeFileWhole(optionsFolder(platform.programHome()), "not a folder"));
    settings.setPageValues(values(true, false, 1, 1, "", false, false, false));
    EXPECT_FALSE(saveSettings(settings, display));
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"提示|配置文件写入失败，设置未能全部保存！"});
}

TEST_F(SettingsTest, pageChangesWithoutSaveLeaveAppliedValues) {
    loadSettings(settings);
    settings.setLayout4xChosen(true);
    settings.setDownloadDescPictures(false);
    EXPECT_TRUE(settings.layout4xChosen());
    EXPECT_EQ(settings.applied(),
              (AppliedSettings{DescPictureMode::All, FailPolicy::Retry, PackageLayout::V5x}));
}

// The console names the upload's settings as the window offers them.
TEST(SettingTexts, uploadSettings) {
    struct Case {
        const char* name;
        const char* value;
        bool accepted;
        const char* shown;  // the value settingTexts gives back afterwards
    };
    const Case cases[] = {
        {"approve-status", "onsale", true, "onsale"},       {"approve-status", "instock", true, "instock"},
        {"approve-status", "上架", false, "instock"},       {"approve-status", "", false, "instock"},
        {"upload-app-key", " 23456701 ", true, "23456701"}, {"upload-app-key", "", true, ""},
        {"upload-interface", "item_add", true, "item_add"}, {"upload-interface", "schema", true, "schema"},
        {"upload-interface", "old", false, "schema"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        SettingTextValues values;
        EXPECT_EQ(setSettingText(values, c.name, c.value), c.accepted);
        std::string shown;
        for (const auto& [name, value] : settingTexts(values)) {
            if (name == c.name) shown = value;
        }
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(SettingsTest, workersReadTheOldOrTheNewText) {
    const std::string oldText = "http://old.test/" + std::string(200, 'o');
    const std::string newText = "http://新.test/" + std::string(300, 'n');
    settings.setDescLinkReplacement(oldText);
    std::atomic<bool> stop{false};
    std::atomic<bool> torn{false};
    std::thread reader([&] {
        while (!stop) {
            const std::string seen = settings.descLinkReplacement();
            if (seen != oldText && seen != newText) torn = true;
        }
    });
    for (int i = 0; i < 2000; ++i) settings.setDescLinkReplacement(i % 2 ? oldText : newText);
    stop = true;
    reader.join();
    EXPECT_FALSE(torn);
}

}  // namespace
}  // namespace kopirel
