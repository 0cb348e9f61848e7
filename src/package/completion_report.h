#pragma once
// The actions of the completion report's three buttons; the report's content is in
// core/completion_report.h.

#include <string>

#include "core/completion_report.h"
#include "core/platform.h"

namespace kopirel {

// The folder button "打开生成数据包的文件夹": the folder of the CSV file, not the picture folder.
bool openPackageFolder(Platform& platform, const CompletionReport& report);
// The failure-help button: failureHelpAddress in the default web browser.
bool openFailureHelp(Platform& platform, const std::string& failureHelpAddress);
// The tutorial button "查看上传教程及解决上传中的问题": helpPageAddress in the default web browser.
bool openTutorial(Platform& platform, const std::string& helpPageAddress);

}  // namespace kopirel
