#pragma once
// WindowThread on the Qt event loop: every posted task becomes a queued call on an object that
// lives on the GUI thread, so tasks run there in the order they were posted.

#include <QObject>

#include "core/window_thread.h"

namespace kopirel {

class QtWindowThread : public WindowThread {
public:
    QtWindowThread();
    void post(std::function<void()> task) override;

private:
    QObject receiver;  // created on the GUI thread, so queued calls run there
};

}  // namespace kopirel
