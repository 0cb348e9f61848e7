#include "core/worker_crew.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace kopirel {
namespace {

using namespace std::chrono_literals;

// State the test thread and the workers share: every change goes through `change`, which wakes
// whoever waits for it. Waits have a long limit only so that a fault fails the test instead of
// hanging it.
class Board {
public:
    void change(const std::function<void()>& edit) {
        {
            std::lock_guard lock(mutex);
            edit();
        }
        changed.notify_all();
    }
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, done);
    }
    // For the moments a held worker must not move: true when `moved` stayed false for `window`.
    // A crew that holds its workers passes however slow the machine is.
    bool staysStill(const std::function<bool()>& moved, std::chrono::milliseconds window = 50ms) {
        return !waitFor(moved, window);
    }
    template <typename T>
    T read(const T& value) {
        std::lock_guard lock(mutex);
        return value;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
};

struct FinishRecord {
    int calls = 0;
    int worker = 0;
    bool stopped = false;
    std::size_t workDoneAtFinish = 0;  // work calls that had returned when the finish ran
};

struct CrewCase {
    std::size_t items;
    int workers;
};

TEST(WorkerCrew, everyItemIsClaimedOnceInOrderAndTheFinishComesAfterAll) {
    for (const CrewCase c :
         {CrewCase{0, 5}, CrewCase{1, 5}, CrewCase{3, 5}, CrewCase{1000, 5}, CrewCase{40, 1}}) {
        SCOPED_TRACE(testing::Message() << c.items << " items, " << c.workers << " workers");
        WorkerCrew crew(c.items, c.workers);
        // Each worker writes only its own list; the test reads them after join.
        std::vector<std::vector<std::size_t>> claimedBy(static_cast<std::size_t>(c.workers) + 1);
        std::atomic<std::size_t> workDone{0};
        std::vector<std::size_t> counts;  // the finished counts handed to `counted`, under the board
        FinishRecord finish;
        Board board;
        crew.start(
            [&](std::size_t index, int worker) {
                EXPECT_GE(worker, 1);
                EXPECT_LE(worker, c.workers);
                claimedBy[static_cast<std::size_t>(worker)].push_back(index);
                workDone.fetch_add(1);
                return true;
            },
            [&](int worker, bool stopped) {
                board.change([&] {
                    finish.calls += 1;
                    finish.worker = worker;
                    finish.stopped = stopped;
                    finish.workDoneAtFinish = workDone.load();
                });
            },
            [&](std::size_t count, int) { board.change([&] { counts.push_back(count); }); });
        ASSERT_TRUE(board.waitFor([&] { return finish.calls > 0; }));
        crew.join();

        EXPECT_TRUE(crew.workersLeft());
        EXPECT_EQ(finish.calls, 1);
        EXPECT_FALSE(finish.stopped);
        EXPECT_GE(finish.worker, 1);
        EXPECT_LE(finish.worker, c.workers);
        EXPECT_EQ(finish.workDoneAtFinish, c.items);
        EXPECT_EQ(crew.claimedCount(), c.items);
        EXPECT_EQ(crew.finishedCount(), c.items);

        std::vector<std::size_t> all;
        for (const auto& indexes : claimedBy) {
            EXPECT_TRUE(std::is_sorted(indexes.begin(), indexes.end()));
            all.insert(all.end(), indexes.begin(), indexes.end());
        }
        std::sort(all.begin(), all.end());
        std::vector<std::size_t> expected(c.items);
        std::iota(expected.begin(), expected.end(), std::size_t{0});
        EXPECT_EQ(all, expected);
        std::sort(counts.begin(), counts.end());
        std::iota(expected.begin(), expected.end(), std::size_t{1});
        EXPECT_EQ(counts, expected);
        // Done: a later stop has nothing to end.
        EXPECT_FALSE(crew.stop());
    }
}

// Five items for five workers, each held in its work at a gate, so that every worker has one item
// in hand when the test pauses the crew.
struct HeldCrew {
    static constexpr int kWorkers = 5;
    WorkerCrew crew;
    Board board;
    int entered = 0;  // works that reached the gate
    bool gateOpen = false;
    int atSafePoint = 0;  // works about to call proceed after the gate
    int wentOn = 0;       // proceed answered true
    int toldToEnd = 0;    // proceed answered false
    FinishRecord finish;
    // Whether a work told to end answers false (left unfinished) or true (worked to its end).
    bool leaveOnStop = true;

    explicit HeldCrew(std::size_t items = kWorkers) : crew(items, kWorkers) {}

    void start() {
        crew.start(
            [this](std::size_t, int) {
                board.change([&] { entered += 1; });
                EXPECT_TRUE(board.waitFor([&] { return gateOpen; }));
                board.change([&] { atSafePoint += 1; });
                const bool goOn = crew.proceed();
                board.change([&] { (goOn ? wentOn : toldToEnd) += 1; });
                return goOn || !leaveOnStop;
            },
            [this](int worker, bool stopped) {
                board.change([&] {
                    finish.calls += 1;
                    finish.worker = worker;
                    finish.stopped = stopped;
                });
            });
    }
    void openGate() {
        board.change([&] { gateOpen = true; });
    }
};

TEST(WorkerCrew, pauseHoldsEveryWorkerAtItsSafePointAndContinueReleasesThem) {
    HeldCrew held;
    held.start();
    ASSERT_TRUE(held.board.waitFor([&] { return held.entered == HeldCrew::kWorkers; }));

    EXPECT_TRUE(held.crew.togglePause());
    EXPECT_TRUE(held.crew.paused());
    held.openGate();
    ASSERT_TRUE(held.board.waitFor([&] { return held.atSafePoint == HeldCrew::kWorkers; }));
    EXPECT_TRUE(held.board.staysStill([&] { return held.wentOn + held.toldToEnd > 0; }));
    EXPECT_EQ(held.board.read(held.finish.calls), 0);

    EXPECT_FALSE(held.crew.togglePause());
    EXPECT_FALSE(held.crew.paused());
    ASSERT_TRUE(held.board.waitFor([&] { return held.finish.calls > 0; }));
    held.crew.join();
    EXPECT_EQ(held.wentOn, HeldCrew::kWorkers);
    EXPECT_EQ(held.toldToEnd, 0);
    EXPECT_EQ(held.finish.calls, 1);
    EXPECT_FALSE(held.finish.stopped);
    EXPECT_EQ(held.crew.finishedCount(), 5u);
}

TEST(WorkerCrew, aPausedCrewClaimsNothingUntilReleased) {
    WorkerCrew crew(20, 5);
    Board board;
    std::atomic<int> works{0};
    int finishes = 0;
    crew.setPaused(true);
    crew.start(
        [&](std::size_t, int) {
            works.fetch_add(1);
            return true;
        },
        [&](int, bool) { board.change([&] { finishes += 1; }); });
    EXPECT_TRUE(board.staysStill([&] { return crew.claimedCount() > 0; }));
    EXPECT_EQ(works.load(), 0);

    crew.setPaused(false);
    ASSERT_TRUE(board.waitFor([&] { return finishes > 0; }));
    crew.join();
    EXPECT_EQ(works.load(), 20);
    EXPECT_EQ(finishes, 1);
}

TEST(WorkerCrew, stopEndsTheClaimsAndReleasesHeldWorkersWithFalse) {
    for (const bool leaveOnStop : {true, false}) {
        SCOPED_TRACE(leaveOnStop ? "works left at the stop" : "works finished after the stop");
        HeldCrew held(100);
        held.leaveOnStop = leaveOnStop;
        held.start();
        ASSERT_TRUE(held.board.waitFor([&] { return held.entered == HeldCrew::kWorkers; }));
        // Held by the pause at their safe point, then stopped there.
        held.crew.setPaused(true);
        held.openGate();
        ASSERT_TRUE(held.board.waitFor([&] { return held.atSafePoint == HeldCrew::kWorkers; }));

        EXPECT_TRUE(held.crew.stop());
        EXPECT_TRUE(held.crew.stopping());
        EXPECT_FALSE(held.crew.stop());  // only the first stop counts
        ASSERT_TRUE(held.board.waitFor([&] { return held.finish.calls > 0; }));
        held.crew.join();

        EXPECT_EQ(held.toldToEnd, HeldCrew::kWorkers);
        EXPECT_EQ(held.wentOn, 0);
        EXPECT_EQ(held.crew.claimedCount(), 5u);  // the items in hand; no claim after the stop
        EXPECT_EQ(held.crew.finishedCount(), leaveOnStop ? 0u : 5u);
        EXPECT_EQ(held.finish.calls, 1);
        EXPECT_TRUE(held.finish.stopped);
        EXPECT_FALSE(held.crew.proceed());
        EXPECT_FALSE(held.crew.runUnlessStopped([] { ADD_FAILURE() << "a step ran after the stop"; }));
    }
}

TEST(WorkerCrew, aStopOnceTheFinishHasBegunIsRefusedAndTheFinishGoesOn) {
    WorkerCrew crew(3, 5);
    Board board;
    bool inFinish = false;
    bool finishMayEnd = false;
    bool finishedStopped = true;
    crew.start([](std::size_t, int) { return true; },
               [&](int, bool stopped) {
                   board.change([&] {
                       inFinish = true;
                       finishedStopped = stopped;
                   });
                   EXPECT_TRUE(board.waitFor([&] { return finishMayEnd; }));
               });
    ASSERT_TRUE(board.waitFor([&] { return inFinish; }));
    EXPECT_FALSE(crew.workersLeft());
    EXPECT_FALSE(crew.stop());
    EXPECT_FALSE(crew.stopping());
    board.change([&] { finishMayEnd = true; });
    crew.join();
    EXPECT_TRUE(crew.workersLeft());
    EXPECT_FALSE(finishedStopped);
}

TEST(WorkerCrew, sleepForWaitsItsTimeUnlessTheCrewStops) {
    WorkerCrew crew(1, 1);
    const auto before = std::chrono::steady_clock::now();
    crew.sleepFor(20ms);
    EXPECT_GE(std::chrono::steady_clock::now() - before, 20ms);

    Board board;
    bool sleeping = false;
    bool woke = false;
    crew.start([&](std::size_t, int) {
        board.change([&] { sleeping = true; });
        crew.sleepFor(std::chrono::hours(1));
        board.change([&] { woke = true; });
        return true;
    });
    ASSERT_TRUE(board.waitFor([&] { return sleeping; }));
    EXPECT_TRUE(crew.stop());
    EXPECT_TRUE(board.waitFor([&] { return woke; }));
    crew.join();
}

TEST(WorkerCrew, stepsRunUnderTheStopLockUntilTheStop) {
    WorkerCrew crew(0, 1);
    int steps = 0;
    EXPECT_TRUE(crew.runUnlessStopped([&] { steps += 1; }));
    EXPECT_TRUE(crew.runUnlessStopped([&] { steps += 1; }));
    EXPECT_TRUE(crew.stop());
    EXPECT_FALSE(crew.runUnlessStopped([&] { steps += 1; }));
    EXPECT_EQ(steps, 2);

    // A stop waits for the step in progress: the step sees the crew running to its end.
    WorkerCrew running(1, 1);
    Board board;
    bool inStep = false;
    bool stepMayEnd = false;
    running.start([&](std::size_t, int) {
        return running.runUnlessStopped([&] {
            board.change([&] { inStep = true; });
            EXPECT_TRUE(board.waitFor([&] { return stepMayEnd; }));
        });
    });
    ASSERT_TRUE(board.waitFor([&] { return inStep; }));
    std::atomic<bool> stopReturned{false};
    std::thread stopper([&] {
        running.stop();
        stopReturned = true;
        board.change([] {});
    });
    EXPECT_TRUE(board.staysStill([&] { return stopReturned.load(); }));
    board.change([&] { stepMayEnd = true; });
    stopper.join();
    running.join();
    EXPECT_EQ(running.finishedCount(), 1u);  // the step ran whole, so its item counts
}

TEST(WorkerCrew, destroyingAHeldCrewEndsItsWorkers) {
    auto crew = std::make_unique<WorkerCrew>(50, 5);
    Board board;
    FinishRecord finish;
    crew->setPaused(true);
    crew->start([](std::size_t, int) { return true; },
                [&](int worker, bool stopped) {
                    board.change([&] {
                        finish.calls += 1;
                        finish.worker = worker;
                        finish.stopped = stopped;
                    });
                });
    crew.reset();  // returns only once every worker has ended
    EXPECT_EQ(finish.calls, 1);
    EXPECT_TRUE(finish.stopped);
}

}  // namespace
}  // namespace kopirel
