/*
 * Turns a run's counters into the report: completionReportOf copies the totals and folder once,
 * and the line methods format those copies on demand.
 */
#include "core/completion_report.h"

#include "core/model.h"

namespace kopirel {

std::string CompletionReport::totalLine() const {
    return "下载总数： " + std::to_string(totalItems);
}
std::string CompletionReport::successLine() const {
    return "成功下载： " + std::to_string(successCount);
}
std::string CompletionReport::failureLine() const {
    return "下载失败： " + std::to_string(failureCount);
}
std::string CompletionReport::packageLine() const {
    return packageWritten ? std::string() : "数据包文件写入失败，已完成的宝贝仍在列表中！";
}

// packageWritten keeps its default of true here, so packageLine() stays empty until a caller
// clears the flag.
CompletionReport completionReportOf(const RunState& run) {
    CompletionReport report;
    report.totalItems = run.totalItems();
    report.successCount = run.successCount();
    report.failureCount = run.failureCount();
    report.packageFolder = run.packageFolder();
    return report;
}

}  // namespace kopirel
