#include "core/home_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "core/testing/other_user.h"
#include "core/testing/recording_platform.h"
#include "text/native_path.h"

namespace kopirel {
namespace {

using namespace std::chrono_literals;

// A second process holds the home's lock: this one waits the given time and is refused, learning
// who holds it; once the holder has ended (the kernel lets go of its lock) the lock is free.
TEST(HomeLock, oneProcessAtATimeAndFreedWhenItsHolderEnds) {
    RecordingPlatform platform;
    const auto home = platform.programHome();
    int ready[2];
    int finish[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(finish), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HomeLock lock(home, 0ms);
        const char held = lock.held() ? 'y' : 'n';
        [[maybe_unused]] ssize_t n = ::write(ready[1], &held, 1);
        char go;
        n = ::read(finish[0], &go, 1);  // hold the lock until the parent is done
        ::_exit(0);
    }
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');

    const auto start = std::chrono::steady_clock::now();
    {
        HomeLock refused(home, 200ms);
        EXPECT_FALSE(refused.held());
        EXPECT_EQ(refused.holder(), child);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);

    ASSERT_EQ(::write(finish[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    HomeLock mine(home, 0ms);
    EXPECT_TRUE(mine.held());
    // Within one process a second holder is refused too (each lock is its own open file).
    EXPECT_FALSE(HomeLock(home, 0ms).held());
}

// A lock that cannot be taken for another reason than a second program is not reported as busy:
// the error names the real cause, and the text names the file.
TEST(HomeLock, aLockFileThatCannotBeUsedIsNotAnotherProgram) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& home)> prepare;
        int expected;
    };
    const Case cases[] = {
        {"a folder in place of the lock file",
         [](const auto& home) { std::filesystem::create_directories(homeLockPath(home)); }, EISDIR},
        {"a read-only lock file left by another user",
         [](const auto& home) {
             { HomeLock(home, 0ms); }
             std::filesystem::permissions(homeLockPath(home), std::filesystem::perms::owner_read |
                                                                  std::filesystem::perms::group_read |
                                                                  std::filesystem::perms::others_read);
         },
         EACCES},
        {"a read-only home",
         [](const auto& home) {
             std::filesystem::permissions(
                 home, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                           std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
         },
         EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPlatform platform;
        const auto home = platform.programHome();
        openFolderToOtherUser(home.parent_path());
        openFolderToOtherUser(home);
        c.prepare(home);
        const int error = runAsOtherUser([&] {
            HomeLock lock(home, 0ms);
            return lock.held() || lock.busy() ? 0 : lock.error();
        });
        EXPECT_EQ(error, c.expected) << std::strerror(error);
        const std::string text = homeLockFailureText(home, c.expected);
        EXPECT_TRUE(text.starts_with(gbkPathText(homeLockPath(home)))) << text;
        EXPECT_TRUE(text.ends_with(std::strerror(c.expected))) << text;
    }
}

}  // namespace
}  // namespace kopirel
