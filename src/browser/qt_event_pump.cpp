/*
 * Lets a caller wait without blocking Qt: pauseWithEvents spins a local event loop that a
 * single-shot timer quits once the time is up.
 */
#include "browser/qt_event_pump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace kopirel {

void QtEventPump::processEvents() {
    QCoreApplication::processEvents();
}

void QtEventPump::pauseWithEvents(int milliseconds) {
    QCoreApplication::processEvents();
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::processEvents();
}

}  // namespace kopirel
