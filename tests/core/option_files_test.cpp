#include "core/option_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/model.h"
#include "core/program_home.h"
#include "core/settings.h"
#include "core/testing/other_user.h"
#include "core/testing/recording_display.h"
#include "core/testing/recording_platform.h"
#include "core/unreadable_file.h"
#include "text/gbk.h"
#include "text/native_path.h"

namespace kopirel {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
    std::string bytes;
    readFileWhole(file, bytes);
    return bytes;
}

// A home whose options files another user (or this one, for mode 000) can reach but not read.
class HostileHome : public ::testing::Test {
protected:
    void SetUp() override {
        prepareProgramHome(home);
        for (const fs::path& folder : {home.parent_path(), home, optionsFolder(home)})
            openFolderToOtherUser(folder);
    }
    fs::path rulesFile() const { return optionsFolder(home) / "rules.ini"; }

    RecordingPlatform platform;
    fs::path home = platform.programHome();
};

// Each options file left unreadable (mode 000) is named at start, and only that one.
TEST_F(HostileHome, everyUnreadableOptionsFileIsNamed) {
    fs::remove(credentialsFilePath(home));  // private to its owner, so the other user cannot read it
    for (const fs::path& file :
         {settingsFilePath(home), rulesFile(), addressesFilePath(home), credentialsFilePath(home)}) {
        SCOPED_TRACE(file.filename().string());
        ASSERT_TRUE(writeFileWhole(file, "[A]\r\nb=c\r\n"));
        fs::permissions(file, fs::perms::none);
        const int result = runAsOtherUser([&] {
            if (unreadableOptionFiles(home) != std::vector<fs::path>{file}) return 1;
            RecordingDisplay display;
            reportUnreadableOptionFiles(unreadableOptionFiles(home), display);
            if (display.messages().size() != 1 || !gbkContains(display.messages()[0].text, gbkPathText(file)))
                return 2;
            return 0;
        });
        EXPECT_EQ(result, 0);
        fs::remove(file);
    }
    EXPECT_TRUE(unreadableOptionFiles(home).empty());
}

// The seller's rules and settings that could not be read stay on disk byte for byte: the load
// says so, and "保存配置" refuses instead of writing defaults over them.
TEST_F(HostileHome, unreadableRulesAndSettingsAreNeverWrittenOver) {
    const std::string rules =
        "[TITLE]\r\non=1\r\nreplacements=10\r\nfrom1=\"a\"\r\nto1=\"b\"\r\n[PRICE]\r\non=1\r\nfactor=1.5\r\n";
    const std::string options = "[DL_PIC]\r\nfall=1\r\n[SAVE]\r\ntype=4\r\n";
    struct Case {
        const char* name;
        bool rulesUnreadable, optionsUnreadable;
    };
    const Case cases[] = {{"rules", true, false}, {"settings", false, true}, {"both", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFileWhole(rulesFile(), rules));
        ASSERT_TRUE(writeFileWhole(settingsFilePath(home), options));
        fs::permissions(rulesFile(), c.rulesUnreadable ? fs::perms::none : fs::perms::all);
        fs::permissions(settingsFilePath(home), c.optionsUnreadable ? fs::perms::none : fs::perms::all);
        const int result = runAsOtherUser([&] {
            Settings settings(settingsFilePath(home));
            RecordingDisplay display;
            loadSettings(settings);
            if (settings.sellerRules().loadFailed() != c.rulesUnreadable) return 1;
            SellerRules changed = settings.sellerRules().current();
            changed.stockOn = true;
            settings.sellerRules().set(changed);
            settings.setFailPolicy(FailPolicy::Delete);
            settings.setDescLinkPolicy(LinkPolicy::Remove);
            if (saveSettings(settings, display)) return 2;
            if (display.messages().empty() ||
                !display.messages().back().text.starts_with("以下配置文件无法读取"))
                return 3;
            return 0;
        });
        EXPECT_EQ(result, 0);
        fs::permissions(rulesFile(), fs::perms::owner_all);
        fs::permissions(settingsFilePath(home), fs::perms::owner_all);
        EXPECT_EQ(contents(rulesFile()), rules);
        EXPECT_EQ(contents(settingsFilePath(home)), options);
    }
}

// A credentials file that others may read (a home made beforehand) is tightened to 0600 once,
// with a log line; a private one is left alone.
TEST_F(HostileHome, aCredentialsFileOthersCanReadIsTightened) {
    const fs::path credentials = credentialsFilePath(home);
    ::chmod(credentials.c_str(), 0644);
    OperationLog log([] { return std::string("t"); });
    RecordingDisplay display;
    reportOptionFiles(home, display, log);
    struct stat info {};
    ASSERT_EQ(::stat(credentials.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(gbkContains(log.text(), "已改为只有本人可读写（0600）")) << gbkToUtf8(log.text());
    EXPECT_FALSE(tightenCredentialsFile(credentials));
    EXPECT_TRUE(display.messages().empty());
}

// An unreadable file is renamed aside whole, never over another file.
TEST_F(HostileHome, anUnreadableFileIsSetAsideUnderAFreeName) {
    const fs::path list = home / "list.txt";
    ASSERT_TRUE(writeFileWhole(home / "list.txt.unreadable", "older"));
    ASSERT_TRUE(writeFileWhole(list, "rows"));
    fs::permissions(list, fs::perms::none);
    const auto aside = setFileAside(list);
    ASSERT_TRUE(aside.has_value());
    EXPECT_EQ(*aside, home / "list.txt.unreadable-2");
    EXPECT_FALSE(fs::exists(list));
    fs::permissions(*aside, fs::perms::owner_all);
    EXPECT_EQ(contents(*aside), "rows");
    EXPECT_EQ(contents(home / "list.txt.unreadable"), "older");
    EXPECT_FALSE(setFileAside(list).has_value());
}

}  // namespace
}  // namespace kopirel
