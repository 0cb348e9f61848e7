#include "ui/qt_window_thread.h"

#include <QMetaObject>

namespace kopirel {

QtWindowThread::QtWindowThread() = default;

void QtWindowThread::post(std::function<void()> task) {
    QMetaObject::invokeMethod(&receiver, std::move(task), Qt::QueuedConnection);
}

}  // namespace kopirel
