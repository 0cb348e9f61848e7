#pragma once
// The content of the completion report shown after a run that wrote its package: the three
// totals and whether the failure-help button shows. The window itself belongs to the front ends;
// its buttons' actions are in package/completion_report.h.

#include <string>

namespace kopirel {

class RunState;

struct CompletionReport {
    int totalItems = 0;
    int successCount = 0;
    int failureCount = 0;
    std::string packageFolder;  // the folder that holds the CSV file
    // False when the package file could not be written: the finished items stayed in the list.
    bool packageWritten = true;

    // "下载总数： " + totalItems, "成功下载： " + successCount, "下载失败： " + failureCount (GBK).
    std::string totalLine() const;
    std::string successLine() const;
    std::string failureLine() const;
    // "" after a written package; otherwise the line that says the package was not written.
    std::string packageLine() const;
    // The button "点击查看为什么会失败！" shows only when something failed.
    bool showsFailureHelp() const { return failureCount != 0; }
};

// The report of the run as its counters are now.
CompletionReport completionReportOf(const RunState& run);

}  // namespace kopirel
