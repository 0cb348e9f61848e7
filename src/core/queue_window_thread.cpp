/*
 * Hands tasks from any thread to the one that drains them, in the order they were queued. A mutex
 * guards the queue and the woken flag; post sets the flag and notifies, while postBatched only
 * queues. drainUntil alternates between draining and waiting until its condition holds or the time
 * runs out.
 */
#include "core/queue_window_thread.h"

#include <algorithm>

namespace kopirel {

void QueueWindowThread::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex);
        tasks.push_back(std::move(task));
        woken = true;
    }
    arrived.notify_all();
}

void QueueWindowThread::postBatched(std::function<void()> task) {
    std::lock_guard lock(mutex);
    tasks.push_back(std::move(task));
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
        // The lock is already released, so a task may itself post without deadlock.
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
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            lock.unlock();
            drain();
            return done();
        }
        // Batched tasks do not wake the wait; it ends at least every kBatchDelay to run them.
        arrived.wait_until(lock, std::min(deadline, now + kBatchDelay), [&] { return woken; });
        // Cleared under the lock and before the next drain, so a later post sets it again and ends
        // the next wait at once.
        woken = false;
    }
}

std::size_t QueueWindowThread::pending() const {
    std::lock_guard lock(mutex);
    return tasks.size();
}

}  // namespace kopirel
