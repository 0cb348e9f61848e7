/*
 * Checks reading and writing of ini files against the exact bytes on disk. Tests place a file with
 * store(), work on it through IniFile and compare either the value read back or the whole
 * contents(). An IniFile may be created before its file exists, and a read after a write through
 * the same object sees the new value. IniSnapshot is checked once, to agree with IniFile about a
 * byte-order mark.
 */
#include "core/ini_file.h"

#include <gtest/gtest.h>

#include "core/testing/recording_platform.h"
#include "text/native_path.h"

namespace kopirel {
namespace {

class IniFileTest : public ::testing::Test {
protected:
    // Reads the bytes without going through IniFile, so line ends, order and untouched lines can
    // be compared exactly.
    std::string contents() const {
        std::string bytes;
        readFileWhole(file, bytes);
        return bytes;
    }
    // A failed ASSERT returns from store() only. The calling test is marked as failed but runs on.
    void store(const std::string& bytes) const { ASSERT_TRUE(writeFileWhole(file, bytes)); }

    RecordingPlatform platform;
    // Initialised from platform, which therefore has to be declared first.
    std::filesystem::path file = platform.programHome() / "t.ini";
};

TEST_F(IniFileTest, readsLikeThePrivateProfileFunctions) {
    store(
        "; comment\r\n"
        "top=outside\r\n"
        "[DL_PIC]\r\n"
        "  Download =  真  \r\n"
        "qcllr=\"http://shop.test/a\"\r\n"
        "fall=1\r\n"
        "fall=2\r\n"
        "novalue\r\n"
        "[save]\n"
        "type=4\n"
        "[dl_pic]\r\n"
        "zly=1\r\n");
    const IniFile ini(file);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } const cases[] = {
        {"DL_PIC", "download", "真"},               // key case and blanks ignored
        {"dl_pic", "DOWNLOAD", "真"},               // section case ignored
        {"DL_PIC", "qcllr", "http://shop.test/a"},  // quotes removed
        {"DL_PIC", "fall", "1"},                    // first key wins
        {"DL_PIC", "zly", "<d>"},                   // only the first section of a name is read
        {"SAVE", "type", "4"},                      // LF-only lines
        {"DL_PIC", "novalue", "<d>"},
        {"DL_PIC", "top", "<d>"},
        {"NONE", "type", "<d>"},
    };
    // "<d>" is the default passed to read(), so seeing it means that the key was not found. That
    // covers a line without "=" and a key above the first section.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.read(c.section, c.key, "<d>"), c.expected);
    }
}

// Without a third argument the default is the empty string. A missing file, a missing folder and
// an unreadable path all read as the default and raise no error.
TEST_F(IniFileTest, missingOrUnreadableFileReadsAsDefault) {
    EXPECT_EQ(IniFile(file).read("DL_PIC", "download", "真"), "真");
    EXPECT_EQ(IniFile(platform.programHome() / "no" / "such.ini").read("A", "b"), "");
    // A folder where the file should be cannot be read.
    std::filesystem::create_directories(file);
    EXPECT_EQ(IniFile(file).read("A", "b", "x"), "x");
    EXPECT_FALSE(IniFile(file).write("A", "b", "c"));
}

TEST_F(IniFileTest, garbageBytesNeverBreakAReadOrAWrite) {
    std::string garbage;
    // 37 is odd, so each run of 256 steps produces every byte value once: 11, 48, 85 and so on.
    // The 2048 bytes hold eight such rounds, with zero bytes and line breaks among them.
    for (int i = 0; i < 2048; ++i) garbage.push_back(static_cast<char>((i * 37 + 11) % 256));
    // The leading line break ends the last garbage line, so that [SAVE] starts a line of its own.
    garbage += "\r\n[SAVE]\r\ntype=4\r\n";
    store(garbage);
    const IniFile ini(file);
    EXPECT_EQ(ini.read("SAVE", "type"), "4");
    EXPECT_EQ(ini.read("DL_PIC", "fall", "d"), "d");
    EXPECT_TRUE(ini.write("SAVE", "type", "5"));
    EXPECT_EQ(ini.read("SAVE", "type"), "5");
}

// An editor's UTF-8 byte-order mark before the first section must not hide that section, for
// reads and for writes (which keep the keys and drop the mark).
TEST_F(IniFileTest, aByteOrderMarkBeforeTheFirstSectionIsReadPast) {
    store("\xEF\xBB\xBF[credentials]\r\nkey1=10000001\r\n[SAVE]\r\ntype=4\r\n");
    const IniFile ini(file);
    EXPECT_EQ(ini.read("credentials", "key1"), "10000001");
    EXPECT_EQ(IniSnapshot(file).read("credentials", "key1"), "10000001");
    EXPECT_TRUE(ini.write("credentials", "key2", "10000002"));
    EXPECT_EQ(contents(), "[credentials]\r\nkey1=10000001\r\nkey2=10000002\r\n[SAVE]\r\ntype=4\r\n");
}

// The first write creates the file, and SAVE is added at the end. fall then goes into DL_PIC,
// ahead of SAVE. Replacing a value also takes over the spelling of the key given in the call, so
// download becomes DOWNLOAD.
TEST_F(IniFileTest, writesOneKeyCreatingFileSectionAndKey) {
    const IniFile ini(file);
    EXPECT_TRUE(ini.write("DL_PIC", "download", "真"));
    EXPECT_EQ(contents(), "[DL_PIC]\r\ndownload=真\r\n");
    EXPECT_TRUE(ini.write("SAVE", "type", "5"));
    EXPECT_TRUE(ini.write("dl_pic", "fall", "3"));       // into the existing section, after its last key
    EXPECT_TRUE(ini.write("DL_PIC", "DOWNLOAD", "假"));  // replaces in place
    EXPECT_EQ(contents(), "[DL_PIC]\r\nDOWNLOAD=假\r\nfall=3\r\n[SAVE]\r\ntype=5\r\n");
}

// The new key goes right after qcllr and before the blank line, which stays between the sections.
TEST_F(IniFileTest, writeKeepsOtherLinesAndRefusesLineBreaks) {
    store("; mine\r\n[DL_PIC]\r\nqcllr=old\r\n\r\n[SAVE]\r\ntype=4\r\n");
    const IniFile ini(file);
    EXPECT_TRUE(ini.write("DL_PIC", "qcl", "3"));
    EXPECT_EQ(contents(), "; mine\r\n[DL_PIC]\r\nqcllr=old\r\nqcl=3\r\n\r\n[SAVE]\r\ntype=4\r\n");
    // Written as it is, this value would put a second [SAVE] line into the file. A key "a=b" would
    // read back as key a with value "b=c". Both are refused and the old value stays.
    EXPECT_FALSE(ini.write("DL_PIC", "qcllr", "a\r\n[SAVE]"));
    EXPECT_FALSE(ini.write("DL_PIC", "a=b", "c"));
    EXPECT_EQ(ini.read("DL_PIC", "qcllr"), "old");
}

// write() creates a missing file but not the folder around it: it returns false and leaves nothing
// behind.
TEST_F(IniFileTest, missingFolderIsNotCreated) {
    const IniFile ini(platform.programHome() / "options" / "options.ini");
    EXPECT_FALSE(ini.write("DL_PIC", "download", "真"));
    EXPECT_FALSE(std::filesystem::exists(platform.programHome() / "options"));
}

TEST(IniFileGbkPath, multiByteFolderNamesWork) {
    RecordingPlatform platform("程序目录", "桌面");
    const IniFile ini(platform.programHome() / nativePath("配置.ini"));
    EXPECT_TRUE(ini.write("DL_PIC", "qcllr", "http://店铺.test/链接"));
    EXPECT_EQ(ini.read("DL_PIC", "qcllr"), "http://店铺.test/链接");
    // Spells the names in UTF-8 and starts from root(), so the check does not depend on the
    // nativePath() conversion used above.
    EXPECT_TRUE(std::filesystem::exists(platform.root() / u8"程序目录" / u8"配置.ini"));
}

}  // namespace
}  // namespace kopirel
