/*
 * Checks where the program keeps its data and how that folder is made ready at a start. The choice
 * is a function of values passed in, except that the install marker is looked up on disk, so the
 * tests build real folder layouts under a scratch root. The remaining tests run prepareProgramHome
 * on new, existing and blocked folders and read back modes and credentials.
 */
#include "core/program_home.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/credentials.h"
#include "core/testing/recording_platform.h"

namespace kopirel {
namespace {

namespace fs = std::filesystem;

// Masking with perms::all keeps the nine read, write and execute bits and drops set-ID and sticky
// bits, which a folder may inherit from its parent.
fs::perms modeOf(const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::all;
}

// Parent folders come first because ofstream does not create them. An existing file is replaced,
// and the temporary stream closes at the end of the statement, so the bytes can be read on return.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Two executables in a scratch folder: one in an installed layout (<root>/usr/bin with the install
// marker beside it), one in a build folder.
struct Layouts {
    // Must stay the first member: the paths below are initialized from its root, in order of
    // declaration.
    RecordingPlatform scratch;
    fs::path installed = scratch.root() / "usr" / "bin" / "kopirel-cli";
    fs::path built = scratch.root() / "build" / "src" / "cli" / "kopirel-cli";
    Layouts() {
        writeFile(installed, "");
        writeFile(installed.parent_path() / kInstallMarker, "");
        writeFile(built, "");
    }
};

// Inputs are KOPIREL_HOME, the executable, XDG_DATA_HOME and the user's home, in that order.
// KOPIREL_HOME beats everything; an executable without the marker then uses its own folder, and
// XDG_DATA_HOME matters only for an installed one.
TEST(ProgramHome, ruleForEachSetting) {
    Layouts at;
    const fs::path user = "/home/seller";
    const struct Case {
        const char* name;
        ProgramHomeInputs inputs;
        fs::path expected;
    } cases[] = {
        {"build folder: the executable's folder", {"", at.built, "/x/data", user}, at.built.parent_path()},
        {"KOPIREL_HOME wins over the build folder", {"/tmp/h", at.built, "", user}, "/tmp/h"},
        {"installed: XDG_DATA_HOME", {"", at.installed, "/x/data", user}, "/x/data/kopirel"},
        {"installed: no XDG_DATA_HOME", {"", at.installed, "", user}, "/home/seller/.local/share/kopirel"},
        {"installed: a relative XDG_DATA_HOME is ignored",
         {"", at.installed, "data", user},
         "/home/seller/.local/share/kopirel"},
        {"installed: KOPIREL_HOME wins", {"/tmp/h", at.installed, "/x/data", user}, "/tmp/h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(programHomeFor(c.inputs), c.expected);
    }
}

TEST(ProgramHome, onlyTheInstallMarkerMakesAnExecutableInstalled) {
    Layouts at;
    EXPECT_TRUE(isInstalledExecutable(at.installed));
    EXPECT_FALSE(isInstalledExecutable(at.built));
    // A bin folder with a share/kopirel folder of someone's files, but no marker: not installed.
    const fs::path other = at.scratch.root() / "opt" / "bin" / "kopirel";
    writeFile(other, "");
    fs::create_directories(other.parent_path() / kInstallMarker);  // a folder, not the marker file
    EXPECT_FALSE(isInstalledExecutable(other));
    EXPECT_EQ(programHomeFor({"", other, "/x/data", "/home/seller"}), other.parent_path());
}

TEST(ProgramHome, firstStartMakesAPrivateHomeWithACredentialsFileToFillIn) {
    RecordingPlatform scratch;
    const fs::path home = scratch.root() / "data" / "share" / "kopirel";
    // Under mask 022 folders made with default modes would end up 0755 and files 0644, so the
    // private modes checked below must be set on purpose. The mask belongs to the whole process
    // and is put back afterwards.
    const mode_t oldMask = ::umask(022);
    ASSERT_TRUE(prepareProgramHome(home));
    ::umask(oldMask);
    EXPECT_EQ(modeOf(home), fs::perms::owner_all);
    EXPECT_EQ(modeOf(optionsFolder(home)), fs::perms::owner_all);
    EXPECT_EQ(modeOf(credentialsFilePath(home)), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(loadCredentials(credentialsFilePath(home)).count(), 0u);

    // A second start, and a credentials file of the user's: nothing is replaced.
    writeFile(credentialsFilePath(home), "[credentials]\nk1=s1\nk2=s2\n");
    ASSERT_TRUE(prepareProgramHome(home));
    // Two entries prove that the user's file survived; the one made at first start loads as none.
    EXPECT_EQ(loadCredentials(credentialsFilePath(home)).count(), 2u);
}

TEST(ProgramHome, anExistingHomeKeepsItsModeAndAFileInTheWayFails) {
    RecordingPlatform scratch;
    const fs::path home = scratch.root() / "shared-home";
    fs::create_directories(home);
    // Mode 0750 differs from the 0700 of a new home, so any tightening would show.
    fs::permissions(home, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    ASSERT_TRUE(prepareProgramHome(home));
    EXPECT_EQ(modeOf(home), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // An existing home still gets the credentials file it lacks.
    EXPECT_TRUE(fs::is_regular_file(credentialsFilePath(home)));

    const fs::path blocked = scratch.root() / "blocked";
    writeFile(blocked / "options", "a file where the options folder goes");
    EXPECT_FALSE(prepareProgramHome(blocked));
}

}  // namespace
}  // namespace kopirel
