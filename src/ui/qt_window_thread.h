#pragma once
// WindowThread on the Qt event loop: every posted task becomes a queued call on an object that
// lives on the GUI thread, so tasks run there in the order they were posted. Batched tasks wait in
// a list that one timer (kBatchDelay) or the next post() hands over, so the GUI thread is woken
// once per batch, not once per log line.

#include <QObject>
#include <functional>
#include <mutex>
#include <vector>

#include "core/window_thread.h"

namespace kopirel {

class QtWindowThread : public WindowThread {
public:
    QtWindowThread();
    void post(std::function<void()> task) override;
    void postBatched(std::function<void()> task) override;

private:
    using Batch = std::vector<std::function<void()>>;
    void runBatch();

    QObject receiver;  // created on the GUI thread, so queued calls run there
    std::mutex mutex;  // batch, flushScheduled; held while a call is queued, which keeps the order
    Batch batch;
    bool flushScheduled = false;
};

}  // namespace kopirel
