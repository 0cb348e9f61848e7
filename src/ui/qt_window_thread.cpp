#include "ui/qt_window_thread.h"

#include <QMetaObject>
#include <QTimer>

namespace kopirel {

QtWindowThread::QtWindowThread() = default;

void QtWindowThread::post(std::function<void()> task) {
    std::lock_guard lock(mutex);
    if (batch.empty()) {
        QMetaObject::invokeMethod(&receiver, std::move(task), Qt::QueuedConnection);
        return;
    }
    // The batched tasks posted before this one run first.
    QMetaObject::invokeMethod(
        &receiver,
        [earlier = std::exchange(batch, {}), task = std::move(task)] {
            for (const auto& t : earlier) t();
            task();
        },
        Qt::QueuedConnection);
}

void QtWindowThread::postBatched(std::function<void()> task) {
    std::lock_guard lock(mutex);
    batch.push_back(std::move(task));
    if (flushScheduled) return;
    flushScheduled = true;
    QMetaObject::invokeMethod(
        &receiver, [this] { QTimer::singleShot(kBatchDelay, &receiver, [this] { runBatch(); }); },
        Qt::QueuedConnection);
}

void QtWindowThread::runBatch() {
    Batch due;
    {
        std::lock_guard lock(mutex);
        due.swap(batch);
        flushScheduled = false;
    }
    for (const auto& t : due) t();
}

}  // namespace kopirel
