/*
 * Hands the report's folder or a given help address to the platform's shellOpen and returns its
 * result unchanged, keeping no state.
 */
#include "package/completion_report.h"

namespace kopirel {

bool openPackageFolder(Platform& platform, const CompletionReport& report) {
    return platform.shellOpen(report.packageFolder);
}

bool openFailureHelp(Platform& platform, const std::string& failureHelpAddress) {
    return platform.shellOpen(failureHelpAddress);
}

bool openTutorial(Platform& platform, const std::string& helpPageAddress) {
    return platform.shellOpen(helpPageAddress);
}

}  // namespace kopirel
