#include "package/package_file.h"

#include <gtest/gtest.h>

#include "core/model.h"
#include "core/testing/recording_platform.h"
#include "download/item_record.h"
#include "package/csv_layout.h"
#include "package/description_links.h"
#include "text/native_path.h"

namespace kopirel {
namespace {

OperationLog fixedClockLog() {
    return OperationLog([] { return std::string("T"); });
}

TEST(AppendPackageRow, appendsAndCountsOnlyForLayouts4And5) {
    ItemRecord record;
    record.title = "T";
    record.itemId = "1";
    for (int layout : {4, 5, 0, 6}) {
        SCOPED_TRACE(layout);
        RunState run;
        run.reset(1);
        const bool appended = appendPackageRow(run, record, layout, "http://x/?id=");
        EXPECT_EQ(appended, layout == 4 || layout == 5);
        EXPECT_EQ(run.successCount(), appended ? 1 : 0);
        EXPECT_EQ(run.packageBody(), appended ? buildPackageRow(record, layout, "http://x/?id=") : "");
    }
}

TEST(WritePackageFile, writesHeaderAndBodyAndLogsBothLines) {
    RecordingPlatform platform;
    const std::string path = gbkPathText(platform.desktopDirectory()) + "/csv1.csv";
    OperationLog log = fixedClockLog();
    ASSERT_TRUE(writePackageFile(path, 4, "|*|T|*|,1\r\n", log));
    std::string bytes;
    ASSERT_TRUE(readFileWhole(nativePath(path), bytes));
    EXPECT_EQ(bytes, std::string(kHeader4x) + "\"T\",1\r\n");
    EXPECT_EQ(log.text(), "T 文件写成功！\r\nT 数据包存放位置" + path + "\r\n");

    // No item succeeded: the file is the header alone.
    ASSERT_TRUE(writePackageFile(path, 5, "", log));
    ASSERT_TRUE(readFileWhole(nativePath(path), bytes));
    EXPECT_EQ(bytes, kHeader5x);
}

TEST(WritePackageFile, aFailedWriteIsLoggedAsSuchNotAsWritten) {
    RecordingPlatform platform;
    const std::string path = gbkPathText(platform.desktopDirectory()) + "/missing/csv1.csv";
    OperationLog log = fixedClockLog();
    EXPECT_FALSE(writePackageFile(path, 5, "", log));
    EXPECT_EQ(log.text().find("文件写成功"), std::string::npos);
    EXPECT_EQ(log.text(), "T 文件写失败！\r\nT 数据包存放位置" + path + "\r\n");
}

TEST(ProcessDescriptionLinks, logsAroundTheRewriteOnlyWhenItActs) {
    RunState run;
    run.reset(1);
    run.appendRowAndCountSuccess("|*|<a href=\"\"x\"\">buy</a>|*|\r\n");
    OperationLog log = fixedClockLog();
    processDescriptionLinks(run, 1, "", log);
    EXPECT_EQ(log.text(), "");
    processDescriptionLinks(run, 3, "http://mine/", log);
    EXPECT_EQ(run.packageBody(), "|*|<a href=\"\"http://mine/\"\">buy</a>|*|\r\n");
    EXPECT_EQ(log.text(), "T  根据设置，正在进行描述超链接处理……\r\nT  描述超链接处理完毕\r\n");

    RunState plain;
    plain.reset(1);
    plain.appendRowAndCountSuccess("|*|<b>no links</b>|*|\r\n");
    OperationLog quiet = fixedClockLog();
    processDescriptionLinks(plain, 2, "", quiet);
    EXPECT_EQ(quiet.text(), "");
    EXPECT_EQ(plain.packageBody(), "|*|<b>no links</b>|*|\r\n");
}

}  // namespace
}  // namespace kopirel
