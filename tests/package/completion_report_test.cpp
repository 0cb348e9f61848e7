/*
 * Checks the summary a run leaves behind: its three count lines, whether help after failures is
 * offered, and the addresses its buttons open. The first test drives a RunState through reset, one
 * append per success and the failure count, then builds the report from it. The second gives the
 * run just a package path and reads the opened addresses back from a RecordingPlatform.
 */
#include "package/completion_report.h"

#include <gtest/gtest.h>

#include "core/model.h"
#include "core/testing/recording_platform.h"

namespace kopirel {
namespace {

struct ReportCase {
    const char* name;
    int total;
    int success;
    bool failureHelp;
};

const ReportCase kCases[] = {
    {"all succeeded", 10, 10, false},
    {"stopped after three", 10, 3, true},
    {"only rows without id", 0, 0, false},
};

TEST(CompletionReport, showsTheTotalsAndTheFailureHelpOnlyAfterFailures) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        RunState run;
        run.reset(c.total);
        for (int i = 0; i < c.success; ++i) run.appendRowAndCountSuccess("row\r\n");
        // Has to follow the appends, since the failures are what the successes leave of the total:
        // 10 rows with 3 successes give 7.
        run.setFailureCountFromCounters();
        const CompletionReport report = completionReportOf(run);
        EXPECT_EQ(report.totalLine(), "下载总数： " + std::to_string(c.total));
        EXPECT_EQ(report.successLine(), "成功下载： " + std::to_string(c.success));
        EXPECT_EQ(report.failureLine(), "下载失败： " + std::to_string(c.total - c.success));
        EXPECT_EQ(report.showsFailureHelp(), c.failureHelp);
    }
}

TEST(CompletionReport, buttonsOpenTheCsvFolderAndTheTwoPages) {
    RecordingPlatform platform;
    RunState run;
    run.setPackagePath("/home/u/Desktop/Zeltra生成数据包/csv1434391660.csv");
    const CompletionReport report = completionReportOf(run);
    EXPECT_TRUE(openPackageFolder(platform, report));
    EXPECT_TRUE(openFailureHelp(platform, "http://help.test/failure.html"));
    EXPECT_TRUE(openTutorial(platform, "http://help.test/help.html"));
    // The folder is the package path cut after its last slash; the slash itself stays.
    EXPECT_EQ(platform.shellOpens(),
              (std::vector<std::string>{"/home/u/Desktop/Zeltra生成数据包/", "http://help.test/failure.html",
                                        "http://help.test/help.html"}));
}

}  // namespace
}  // namespace kopirel
