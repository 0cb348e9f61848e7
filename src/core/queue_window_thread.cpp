#include "core/queue_window_thread.h"

namespace kopirel {

void QueueWindowThread::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex);
        tasks.push_back(std::move(task));
    }
    arrived.notify_all();
}

std::size_t QueueWindowThread::drain() {
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex);
            if (tasks.empty()) return ran;
            task = std::move(tasks.front());
            tasks.pop_front();
        }
        task();
        ++ran;
    }
}

bool QueueWindowThread::drainUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        drain();
        if (done()) return true;
        std::unique_lock lock(mutex);
        if (!arrived.wait_until(lock, deadline, [&] { return !tasks.empty(); })) {
            lock.unlock();
            drain();
            return done();
        }
    }
}

std::size_t QueueWindowThread::pending() const {
    std::lock_guard lock(mutex);
    return tasks.size();
}

}  // namespace kopirel
