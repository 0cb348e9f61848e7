/*
 * Spreads a fixed count of items over several threads that share one mutex, one condition variable
 * and one claim counter. Each worker waits out a pause, claims an index under the lock and works
 * it with the lock released. The worker whose leaving brings the running count to zero calls the
 * finish. A stop or the release of a pause changes its flag under the mutex first and then wakes
 * the waiters.
 */
#include "core/worker_crew.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace kopirel {

WorkerCrew::WorkerCrew(std::size_t itemCount, int workers)
    : items(itemCount), workerCount(std::max(workers, 1)) {}

WorkerCrew::~WorkerCrew() {
    // The stop comes first, because workers held by a pause would otherwise keep join waiting.
    stop();
    join();
}

bool WorkerCrew::start(Work workOfItem, Finished finishedRun, Counted countedItem, std::string* problem) {
    if (!threads.empty()) return true;
    work = std::move(workOfItem);
    finished = std::move(finishedRun);
    counted = std::move(countedItem);
    {
        std::lock_guard lock(mutex);
        // Set to the full count before any thread exists, so that an early worker which finds
        // nothing to claim cannot reach zero and finish while others are still being started.
        runningWorkers = workerCount;
    }
    threads.reserve(static_cast<std::size_t>(workerCount));
    for (int worker = 1; worker <= workerCount; ++worker) {
        try {
            threads.emplace_back([this, worker] { workerLoop(worker); });
        } catch (const std::system_error& error) {
            // The workers that did start leave at once and the last of them finishes as stopped;
            // when they have all left already, there is no finish.
            bool noneRunning = false;
            {
                std::lock_guard lock(mutex);
                stopFlag = true;
                // Takes off the workers that never started, the failed one included: with 4
                // workers and a failure at worker 3, 4 - 3 + 1 = 2 come off.
                runningWorkers -= workerCount - worker + 1;
                noneRunning = runningWorkers == 0;
                if (noneRunning) finishing = true;
            }
            changed.notify_all();
            if (noneRunning) allLeft = true;
            if (problem) *problem = error.what();
            return false;
        }
    }
    return true;
}

void WorkerCrew::workerLoop(int worker) {
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return !pausedFlag || stopFlag; });
            if (stopFlag || nextIndex >= items) break;
            index = nextIndex++;
        }
        if (!work(index, worker)) break;
        // fetch_add returns the old value, so each finished item gets its own count, though calls
        // from different workers may arrive out of order.
        const std::size_t count = finishedItems.fetch_add(1) + 1;
        if (counted) counted(count, worker);
    }

    bool last = false;
    bool stopped = false;
    {
        std::lock_guard lock(mutex);
        last = --runningWorkers == 0;
        if (last) {
            finishing = true;
            // Read in the same locked section that sets finishing, so a stop is either reported to
            // the finish or refused.
            stopped = stopFlag;
        }
    }
    if (!last) return;
    if (finished) finished(worker, stopped);
    allLeft = true;
}

bool WorkerCrew::proceed() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return !pausedFlag || stopFlag; });
    return !stopFlag;
}

bool WorkerCrew::togglePause() {
    bool nowPaused = false;
    {
        std::lock_guard lock(mutex);
        nowPaused = pausedFlag = !pausedFlag;
    }
    if (!nowPaused) changed.notify_all();
    return nowPaused;
}

void WorkerCrew::setPaused(bool paused) {
    {
        std::lock_guard lock(mutex);
        pausedFlag = paused;
    }
    if (!paused) changed.notify_all();
}

bool WorkerCrew::paused() const {
    std::lock_guard lock(mutex);
    return pausedFlag;
}

bool WorkerCrew::stop() {
    {
        std::lock_guard lock(mutex);
        if (stopFlag || finishing) return false;
        stopFlag = true;
    }
    changed.notify_all();
    return true;
}

bool WorkerCrew::stopping() const {
    std::lock_guard lock(mutex);
    return stopFlag;
}

std::size_t WorkerCrew::claimedCount() const {
    std::lock_guard lock(mutex);
    return nextIndex;
}

bool WorkerCrew::runUnlessStopped(const std::function<void()>& step) {
    // Held through the whole step, so claims and pause changes wait for it too.
    std::lock_guard lock(mutex);
    if (stopFlag) return false;
    step();
    return true;
}

void WorkerCrew::sleepFor(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex);
    // The condition looks at the stop flag alone, so the release of a pause does not cut the sleep
    // short.
    changed.wait_for(lock, duration, [this] { return stopFlag; });
}

void WorkerCrew::join() {
    for (std::thread& thread : threads) {
        // The check lets the destructor join again after an explicit join.
        if (thread.joinable()) thread.join();
    }
}

}  // namespace kopirel
