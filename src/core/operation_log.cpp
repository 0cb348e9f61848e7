/*
 * Builds time-stamped lines and adds them to one growing text, passing each to the observer under
 * the same lock.
 */
#include "core/operation_log.h"

#include "text/date_time.h"

namespace kopirel {

OperationLog::OperationLog(Clock timeText) : clock(timeText ? std::move(timeText) : Clock(nowDateTimeText)) {}

std::string OperationLog::append(std::string_view message) {
    std::string line = clock();
    line.append(message);
    line.append("\r\n");
    // appendLine locks the non-recursive mutex itself, so append must not hold it here.
    appendLine(line);
    return line;
}

void OperationLog::appendLine(std::string_view line) {
    std::lock_guard lock(mutex);
    all.append(line);
    if (observer) observer(std::string(line));
}

std::string OperationLog::text() const {
    std::lock_guard lock(mutex);
    return all;
}

void OperationLog::setObserver(Observer newObserver) {
    // An observer that called this would block itself.
    std::lock_guard lock(mutex);
    observer = std::move(newObserver);
}

}  // namespace kopirel
