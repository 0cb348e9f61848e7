#include "core/credentials.h"

#include <gtest/gtest.h>

#include "core/address_settings.h"
#include "core/ini_file.h"
#include "core/program_home.h"
#include "core/testing/recording_platform.h"

namespace kopirel {
namespace {

// Flattens the list to "key:secret" texts in list order, so one comparison checks number, order
// and content.
std::vector<std::string> keysOf(const CredentialList& list) {
    std::vector<std::string> keys;
    // at() counts from 1, so the loop runs up to and including count().
    for (std::size_t i = 1; i <= list.count(); ++i)
        keys.push_back(list.at(i).appKey + ":" + list.at(i).appSecret);
    return keys;
}

// A repeated key is kept: k1=s1 and k1=s3 give two entries. A line is skipped when the key or
// secret is empty, when either has a blank inside, or when the key holds bytes outside ASCII. In
// the malformed case only k3=s3 is left.
TEST(Credentials, usableLinesOfTheSectionInFileOrder) {
    struct Case {
        const char* name;
        const char* file;  // nullptr: no file
        std::vector<std::string> expected;
    } const cases[] = {
        {"missing file", nullptr, {}},
        {"empty file", "", {}},
        {"two entries",
         "[credentials]\r\n12345678=0123456789abcdef0123456789abcdef\r\n23456799 = s2\r\n",
         {"12345678:0123456789abcdef0123456789abcdef", "23456799:s2"}},
        {"section name case, comments, LF only",
         "; mine\n[Credentials]\n# off=x\nk1=s1\n\nk1=s3\n",
         {"k1:s1", "k1:s3"}},
        {"malformed lines skipped",
         "[credentials]\r\nnoequals\r\n=secret\r\nkey=\r\nkey with blank=s\r\nk\xB0\xA1=s\r\nk2=s "
         "e\r\nk3=s3\r\n",
         {"k3:s3"}},
        {"lines outside the section",
         "k0=s0\r\n[other]\r\nk1=s1\r\n[credentials]\r\nk2=s2\r\n[x]\r\nk3=s3\r\n",
         {"k2:s2"}},
        {"garbage", "\x81\x30\xFF\xFE[[credentials\r\n\x01=\x02\r\n", {}},
        {"UTF-8 byte-order mark before the section", "\xEF\xBB\xBF[credentials]\r\nk1=s1\r\n", {"k1:s1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPlatform platform;
        if (c.file) platform.writeOptionsFile("credentials.ini", c.file);
        EXPECT_EQ(keysOf(loadCredentials(credentialsFilePath(platform.programHome()))), c.expected);
    }
}

TEST(Credentials, aFolderInPlaceOfTheFileGivesNoCredentials) {
    RecordingPlatform platform;
    // Makes a folder with the file's own name, so the path exists but cannot be read as a file.
    std::filesystem::create_directories(credentialsFilePath(platform.programHome()));
    EXPECT_EQ(loadCredentials(credentialsFilePath(platform.programHome())).count(), 0u);
}

// The added lines land in a [credentials] section, and the file names that section once when it
// already ended in it (the template of the first start does).
TEST(Credentials, addingWritesTheSectionHeaderOnlyWhereItIsMissing) {
    struct Case {
        const char* name;
        const char* file;  // nullptr: no file yet
        const char* expected;
    } const cases[] = {
        {"no file", nullptr, "[credentials]\nk3=s3\nk4=s4\n"},
        {"ends in the section", "; mine\n[Credentials]\nk1=s1",
         "; mine\n[Credentials]\nk1=s1\nk3=s3\nk4=s4\n"},
        {"ends in another section", "[credentials]\nk1=s1\n[other]\nx=y\n",
         "[credentials]\nk1=s1\n[other]\nx=y\n[credentials]\nk3=s3\nk4=s4\n"},
        {"no section at all", "k0=s0\n", "k0=s0\n[credentials]\nk3=s3\nk4=s4\n"},
    };
    const CredentialList added = parseCredentialLines("k3=s3\nk4=s4\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPlatform platform;
        std::filesystem::create_directories(optionsFolder(platform.programHome()));
        if (c.file) platform.writeOptionsFile("credentials.ini", c.file);
        const auto file = credentialsFilePath(platform.programHome());
        ASSERT_TRUE(addCredentials(file, added));
        std::string written;
        ASSERT_TRUE(readOptionsFile(file, written));
        EXPECT_EQ(written, c.expected);
    }
}

TEST(Credentials, keysAddedAfterTheFirstStartGoUnderItsOneHeader) {
    RecordingPlatform platform;
    const auto home = platform.programHome() / "fresh";
    ASSERT_TRUE(prepareProgramHome(home));
    const auto file = credentialsFilePath(home);
    const std::optional<CredentialList> kept = addCredentials(file, parseCredentialLines("k1=s1\nk2=s2"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(keysOf(*kept), (std::vector<std::string>{"k1:s1", "k2:s2"}));
    std::string written;
    ASSERT_TRUE(readOptionsFile(file, written));
    EXPECT_EQ(written.find("[credentials]"), written.rfind("[credentials]")) << written;
    EXPECT_TRUE(written.ends_with("[credentials]\nk1=s1\nk2=s2\n")) << written;
    EXPECT_EQ(keysOf(loadCredentials(file)), keysOf(*kept));
}

// Key names match without regard to case, and the line without "=" is passed over.
TEST(AddressSettings, fileOverridesDefaultsKeyByKey) {
    RecordingPlatform platform;
    const auto file = addressesFilePath(platform.programHome());
    EXPECT_EQ(loadAddressSettings(file), AddressSettings{});

    platform.writeOptionsFile(
        "addresses.ini",
        "[addresses]\r\nitemPageHost=item.shop.test:8080\r\nOPENPLATFORMGATEWAY=http://127.0.0.1:9/router/"
        "rest?\r\n"
        "relayEndpoint99=http://127.0.0.1:9/r99\r\nhelpPageAddress=\r\ngarbage\xFF\r\n");
    const AddressSettings loaded = loadAddressSettings(file);
    // Starts from the defaults, so the comparison also proves that fields the file does not name
    // are untouched.
    AddressSettings expected;
    expected.itemPageHost = "item.shop.test:8080";
    expected.openPlatformGateway = "http://127.0.0.1:9/router/rest?";
    expected.relayEndpoint99 = "http://127.0.0.1:9/r99";
    EXPECT_EQ(loaded, expected);  // the empty help address keeps its default
}

TEST(ProgramHome, kopirelHomeWinsOverTheExecutableFolder) {
    const char* old = std::getenv("KOPIREL_HOME");
    // Copied before setenv() runs, because a later change of the variable can invalidate the
    // pointer from getenv().
    const std::string saved = old ? old : "";
    ::setenv("KOPIREL_HOME", "/tmp/kopirel-home-test", 1);
    EXPECT_EQ(findProgramHome(), std::filesystem::path("/tmp/kopirel-home-test"));
    ::setenv("KOPIREL_HOME", "", 1);
    // An empty variable counts as unset, so the home is the folder of the running executable.
    // Linux gives that through /proc/self/exe.
    EXPECT_EQ(findProgramHome(), std::filesystem::read_symlink("/proc/self/exe").parent_path());
    // Sets the old value again, or removes the variable if there was none, so that later tests in
    // this process see the environment they started with.
    if (old)
        ::setenv("KOPIREL_HOME", saved.c_str(), 1);
    else
        ::unsetenv("KOPIREL_HOME");
    EXPECT_EQ(settingsFilePath("/h"), std::filesystem::path("/h/options/options.ini"));
    EXPECT_EQ(credentialsFilePath("/h"), std::filesystem::path("/h/options/credentials.ini"));
}

}  // namespace
}  // namespace kopirel
