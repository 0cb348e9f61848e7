#pragma once
// Hand-off of work to the window thread. Workers never touch the windows: each display update is
// a closure posted here. The program implements it with a queued call into the Qt event loop; the
// tests use QueueWindowThread (core/queue_window_thread.h) and drain it.

#include <chrono>
#include <functional>

namespace kopirel {

class WindowThread {
public:
    virtual ~WindowThread() = default;
    // Runs `task` later, on the window thread, in the order of posting. Callable from any thread.
    virtual void post(std::function<void()> task) = 0;

    // For updates that may wait a moment, such as log lines: the window thread is not woken for
    // each one (a wake costs the poster a thread switch, and a run posts thousands of lines).
    // They still run in the order of posting, before any task posted after them, and at the
    // latest about kBatchDelay after posting. Callable from any thread.
    virtual void postBatched(std::function<void()> task) { post(std::move(task)); }

    static constexpr std::chrono::milliseconds kBatchDelay{50};
};

}  // namespace kopirel
