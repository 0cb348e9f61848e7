#pragma once
// Hand-off of work to the window thread. Workers never touch the windows: each display update is
// a closure posted here. The program implements it with a queued call into the Qt event loop; the
// tests use QueueWindowThread (core/queue_window_thread.h) and drain it.

#include <functional>

namespace kopirel {

class WindowThread {
public:
    virtual ~WindowThread() = default;
    // Runs `task` later, on the window thread, in the order of posting. Callable from any thread.
    virtual void post(std::function<void()> task) = 0;
};

}  // namespace kopirel
