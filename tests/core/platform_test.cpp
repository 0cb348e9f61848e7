/*
 * Checks which targets may be handed to the desktop shell, and how tasks posted by several threads
 * are run by one. The shell test compares the bare rule with what a RecordingPlatform accepts and
 * records. The queue test has workers post to a QueueWindowThread while the test's own thread
 * drains it, then checks the thread, the number and the order of the tasks.
 */
#include "core/platform.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/queue_window_thread.h"
#include "core/testing/recording_platform.h"

namespace kopirel {
namespace {

// The scheme is matched whatever its case. A blank is allowed in an absolute path but not in a web
// address, and control characters are refused in both.
TEST(ShellOpen, onlyWebAddressesAndAbsolutePathsReachTheShell) {
    const struct {
        const char* target;
        bool accepted;
    } cases[] = {
        {"http://127.0.0.1:8080/help.html", true},
        {"HTTPS://shop.test/a?b=1", true},
        {"/root/桌面/Zeltra生成数据包/", true},
        {"/tmp/a b.csv", true},
        {"", false},
        {"--help", false},
        {"-a", false},
        {"relative/file.csv", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"http://shop.test/a b", false},
        {"http://shop.test/\nrm", false},
        {"/tmp/x\x7f", false},
    };
    RecordingPlatform platform;
    std::vector<std::string> expectedOpens;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(isShellOpenTarget(c.target), c.accepted);
        EXPECT_EQ(platform.shellOpen(c.target), c.accepted);
        if (c.accepted) expectedOpens.push_back(c.target);
    }
    EXPECT_EQ(platform.shellOpens(), expectedOpens);
}

// Log lines are posted batched (no wake), everything else plainly; a drain must run both kinds in
// the order each thread posted them, and a wait must end on batched tasks alone.
TEST(QueueWindowThread, runsPostedTasksInOrderOnTheDrainingThread) {
    enum class Style { Plain, Batched, Mixed };
    for (const Style style : {Style::Plain, Style::Batched, Style::Mixed}) {
        SCOPED_TRACE(static_cast<int>(style));
        QueueWindowThread window;
        std::vector<int> seen;  // touched only by the draining thread
        const auto drainer = std::this_thread::get_id();
        // A plain bool is enough as long as tasks run on the draining thread alone, which is the
        // very thing checked.
        bool otherThread = false;
        std::vector<std::thread> workers;
        for (int w = 0; w < 5; ++w) {
            workers.emplace_back([&, w] {
                for (int i = 0; i < 100; ++i) {
                    auto task = [&, w, i] {
                        otherThread = otherThread || std::this_thread::get_id() != drainer;
                        // Worker and step share one number: worker 2, step 37 gives 2037. Steps
                        // stay below 1000, so / and % get both back.
                        seen.push_back(w * 1000 + i);
                    };
                    // Mixed posts steps 0, 3, 6 and so on plainly and the rest batched, so both
                    // kinds alternate within one worker.
                    const bool batched = style == Style::Batched || (style == Style::Mixed && i % 3 != 0);
                    batched ? window.postBatched(task) : window.post(task);
                }
            });
        }
        // Draining starts while the workers may still be posting, so it has to wait for tasks yet
        // to come, not just empty the queue once.
        EXPECT_TRUE(window.drainUntil([&] { return seen.size() == 500; }));
        for (auto& t : workers) t.join();
        EXPECT_FALSE(otherThread);
        EXPECT_EQ(window.pending(), 0u);
        // Each worker's tasks ran in the order it posted them.
        std::vector<int> last(5, -1);
        for (const int v : seen) {
            // Starting from -1 lets step 0 pass, and the strict comparison also catches a task
            // that ran twice.
            EXPECT_GT(v % 1000, last[v / 1000]);
            last[v / 1000] = v % 1000;
        }
    }
}

}  // namespace
}  // namespace kopirel
