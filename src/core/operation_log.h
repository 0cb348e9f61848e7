#pragma once
// The operation log shown under the item list.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace kopirel {

// The append-only operation log (in the window the tab "操作记录" under the item list). Appends
// from any thread; each line is added whole, so lines never interleave. The observer receives
// every new line, in order, while the log's lock is held: it must not call back into the log (the
// window implementation posts to the window thread).
class OperationLog {
public:
    using Clock = std::function<std::string()>;  // the date-time text of the moment
    using Observer = std::function<void(const std::string& line)>;

    // The clock defaults to nowDateTimeText(); tests pass a fixed one.
    explicit OperationLog(Clock timeText = {});

    // Appends the date-time text + message + "\r\n" and returns the line.
    std::string append(std::string_view message);
    // Appends a line the caller built itself (date-time text and "\r\n" included).
    void appendLine(std::string_view line);
    // The whole log text.
    std::string text() const;

    void setObserver(Observer observer);

private:
    mutable std::mutex mutex;
    Clock clock;
    std::string all;
    Observer observer;
};

}  // namespace kopirel
