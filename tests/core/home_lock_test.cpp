#include "core/home_lock.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "core/testing/recording_platform.h"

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

}  // namespace
}  // namespace kopirel
