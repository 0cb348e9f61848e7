#pragma once
// The worker threads of a run that works a list of items: each worker claims the next item in
// order and works it, the crew holds its workers at safe points while paused and ends their claims
// once stopped, and after every worker has left, the one that left last finishes the run on its
// own thread. The download run and the upload run each keep one crew per run.
//
// start, join and the destructor come from the owner's thread (the window thread); every other
// call from any thread, the workers included (a worker may stop its own crew). A worker never
// waits for the owner's thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kopirel {

class WorkerCrew {
public:
    // Works the item at `index` (0-based) on the thread of `worker` (1 to the worker count, as the
    // log names them). True when the item is finished and counts in finishedCount; false when it
    // was left unfinished at a stop, and this worker then leaves.
    using Work = std::function<bool(std::size_t index, int worker)>;
    // After a finished item, on its worker's thread, with the new finishedCount (progress).
    using Counted = std::function<void(std::size_t finishedCount, int worker)>;
    // Runs once, after every worker has left its loop, on the thread of the worker that left last:
    // `stopped` tells whether the crew was stopped by then (a stop after this never counts).
    using Finished = std::function<void(int worker, bool stopped)>;

    WorkerCrew(std::size_t itemCount, int workers);
    // Stops the crew (unless its last worker is finishing) and waits for every worker. Never
    // from a worker's thread.
    ~WorkerCrew();
    WorkerCrew(const WorkerCrew&) = delete;
    WorkerCrew& operator=(const WorkerCrew&) = delete;

    // Starts the workers; once per crew. A crew stopped or paused before it starts keeps that.
    // False when a thread cannot be started: the crew is then stopped (the workers that did start
    // leave at once, the last of them finishing as stopped), and *problem says why.
    bool start(Work work, Finished finished = {}, Counted counted = {}, std::string* problem = nullptr);

    // The safe point: waits while the crew is paused; false once it is stopped.
    bool proceed();

    // Pausing holds every worker at its next safe point (its next claim included); the release
    // lets them all go on.
    bool togglePause();  // the new state: true = paused
    void setPaused(bool paused);
    bool paused() const;

    // Ends the claims and releases the held workers: proceed answers false from here on. True
    // when this call stopped the crew; false when it was stopped already or its last worker had
    // begun finishing (a stop the run then no longer takes, its finish goes on).
    bool stop();
    bool stopping() const;

    // Runs `step` under the lock that stop takes, unless the crew is stopped: a step that ran is
    // whole before any stop returns true, and none starts after one. False when stopped (nothing
    // ran). `step` must not call back into the crew.
    bool runUnlessStopped(const std::function<void()>& step);

    // Waits for `duration`, or less once the crew is stopped.
    void sleepFor(std::chrono::milliseconds duration);

    // Items claimed so far; once stop returned true, no more are claimed.
    std::size_t claimedCount() const;
    // Items whose work returned true.
    std::size_t finishedCount() const { return finishedItems.load(); }
    // True once every worker has left and the finish has returned: join then does not wait.
    bool workersLeft() const { return allLeft.load(); }

    // Waits for every worker to end (a worker in a step finishes it first). Never from a worker's
    // thread.
    void join();

private:
    void workerLoop(int worker);

    const std::size_t items;
    const int workerCount;
    Work work;
    Finished finished;
    Counted counted;
    std::vector<std::thread> threads;  // the owner's thread only

    mutable std::mutex mutex;  // the flags below, the claims and the steps of runUnlessStopped
    std::condition_variable changed;
    bool pausedFlag = false;
    bool stopFlag = false;
    bool finishing = false;     // the last worker has left and runs the finish
    std::size_t nextIndex = 0;  // the next item to claim: also how many are claimed
    int runningWorkers = 0;

    std::atomic<std::size_t> finishedItems{0};
    std::atomic<bool> allLeft{false};
};

}  // namespace kopirel
