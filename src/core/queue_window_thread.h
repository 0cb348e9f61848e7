#pragma once
// A WindowThread whose posted tasks wait in a queue until the thread playing the window thread
// drains it: the console front end's main loop, and the tests.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "core/window_thread.h"

namespace kopirel {

class QueueWindowThread : public WindowThread {
public:
    void post(std::function<void()> task) override;
    void postBatched(std::function<void()> task) override;

    // Runs queued tasks, including those posted while draining, until the queue is empty.
    // Returns how many ran.
    std::size_t drain();
    // Runs tasks as they arrive until `done()` is true after a task (or at the start), or until
    // `timeout` passes without it. Returns done(). Batched tasks wake it no later than every
    // kBatchDelay.
    bool drainUntil(const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30));
    std::size_t pending() const;

private:
    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::function<void()>> tasks;
    bool woken = false;  // a post() arrived since the last wait
};

}  // namespace kopirel
