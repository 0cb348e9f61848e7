#pragma once
// The content of the completion report shown after a run that wrote its package: the three
// totals, whether the failure-help button shows, and the actions of its three buttons. The
// window itself belongs to the program's windows.

#include <string>

#include "core/platform.h"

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

// The folder button "打开生成数据包的文件夹": the folder of the CSV file, not the picture folder.
bool openPackageFolder(Platform& platform, const CompletionReport& report);
// The failure-help button: failureHelpAddress in the default web browser.
bool openFailureHelp(Platform& platform, const std::string& failureHelpAddress);
// The tutorial button "查看上传教程及解决上传中的问题": helpPageAddress in the default web browser.
bool openTutorial(Platform& platform, const std::string& helpPageAddress);

}  // namespace kopirel
