#pragma once
// Waiting on the Qt event loop for a condition, for the suites and benchmarks that run windows or
// the hidden browser.

#include <QCoreApplication>
#include <QTest>
#include <chrono>
#include <functional>

namespace kopirel::test {

// Runs events until `done` holds (a run finishing, a report opening); false when `limit` passes
// first.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

}  // namespace kopirel::test
