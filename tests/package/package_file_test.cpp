#include "package/package_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>

#include "core/model.h"
#include "core/testing/package_body.h"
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

// A run state whose package body (beside desktop/csv1.csv) holds `rows`.
struct BodyRig {
    RecordingPlatform platform;
    RunState run;
    std::string path = gbkPathText(platform.desktopDirectory()) + "/csv1.csv";

    explicit BodyRig(std::initializer_list<std::string_view> rows = {}) {
        EXPECT_TRUE(run.openPackageBody(nativePath(path)));
        run.reset(static_cast<int>(rows.size()));
        for (std::string_view row : rows) EXPECT_TRUE(run.appendRowAndCountSuccess(row));
    }
    std::string fileBytes() const {
        std::string bytes;
        EXPECT_TRUE(readFileWhole(nativePath(path), bytes));
        return bytes;
    }
};

TEST(AppendPackageRow, appendsAndCountsOnlyWithALayout) {
    ItemRecord record;
    record.title = "T";
    record.itemId = "1";
    const std::optional<PackageLayout> layouts[] = {PackageLayout::V4x, PackageLayout::V5x, std::nullopt};
    for (const std::optional<PackageLayout> layout : layouts) {
        SCOPED_TRACE(layout ? iniCode(*layout) : "none");
        BodyRig rig;
        const bool appended = appendPackageRow(rig.run, record, layout, "http://x/?id=");
        EXPECT_EQ(appended, layout.has_value());
        EXPECT_EQ(rig.run.successCount(), appended ? 1 : 0);
        EXPECT_EQ(packageBodyText(rig.run), layout ? buildPackageRow(record, *layout, "http://x/?id=") : "");
    }
}

TEST(WritePackageFile, writesHeaderAndBodyAndLogsBothLines) {
    BodyRig rig{"|*|T|*|,1\r\n"};
    OperationLog log = fixedClockLog();
    ASSERT_TRUE(writePackageFile(rig.path, PackageLayout::V4x, rig.run, log));
    EXPECT_EQ(rig.fileBytes(), std::string(kHeader4x) + "\"T\",1\r\n");
    EXPECT_EQ(log.text(), "T 文件写成功！\r\nT 数据包存放位置" + rig.path + "\r\n");

    // No item succeeded: the file is the header alone.
    BodyRig empty;
    ASSERT_TRUE(writePackageFile(empty.path, PackageLayout::V5x, empty.run, log));
    EXPECT_EQ(empty.fileBytes(), kHeader5x);
}

TEST(WritePackageFile, aFailedWriteIsLoggedAsSuchNotAsWritten) {
    BodyRig rig{"|*|T|*|,1\r\n"};
    const std::string path = gbkPathText(rig.platform.desktopDirectory()) + "/missing/csv1.csv";
    OperationLog log = fixedClockLog();
    EXPECT_FALSE(writePackageFile(path, PackageLayout::V5x, rig.run, log));
    EXPECT_EQ(log.text().find("文件写成功"), std::string::npos);
    EXPECT_EQ(log.text(), "T 文件写失败！\r\nT 数据包存放位置" + path + "\r\n");

    // A body that was dropped (or could not be rewritten) writes no package.
    rig.run.dropPackageBody();
    EXPECT_FALSE(writePackageFile(rig.path, PackageLayout::V5x, rig.run, log));
    EXPECT_FALSE(std::filesystem::exists(nativePath(rig.path)));
}

TEST(ProcessDescriptionLinks, logsAroundTheRewriteOnlyWhenItActs) {
    BodyRig rig{"|*|<a href=\"\"x\"\">buy</a>|*|\r\n"};
    OperationLog log = fixedClockLog();
    processDescriptionLinks(rig.run, LinkPolicy::Leave, "", log);
    EXPECT_EQ(log.text(), "");
    processDescriptionLinks(rig.run, LinkPolicy::Replace, "http://mine/", log);
    EXPECT_EQ(packageBodyText(rig.run), "|*|<a href=\"\"http://mine/\"\">buy</a>|*|\r\n");
    EXPECT_EQ(log.text(), "T  根据设置，正在进行描述超链接处理……\r\nT  描述超链接处理完毕\r\n");

    BodyRig plain{"|*|<b>no links</b>|*|\r\n"};
    OperationLog quiet = fixedClockLog();
    processDescriptionLinks(plain.run, LinkPolicy::Remove, "", quiet);
    EXPECT_EQ(quiet.text(), "");
    EXPECT_EQ(packageBodyText(plain.run), "|*|<b>no links</b>|*|\r\n");
}

// The package is written from the body one row at a time; its bytes are those of the whole body
// rewritten and turned at once: link tags in rows without "href", markers formed by a removed tag,
// a quote doubled inside a description. A replacement target left open stays within its row,
// where the whole text would have run on into the next rows and merged them.
TEST(WritePackageFile, rowByRowGivesTheBytesOfTheWholeBody) {
    const std::string rows[] = {
        "|*|T1|*|,|*|<p><a href=\"\"http://a/\"\">a</a> <A HREF=\"\"http://b/\"\" "
        "target=\"\"_blank\"\">b</A></p>|*|,1\r\n",
        "|*|T2|*|,|*|<a name=\"\"top\"\">no href here</a>|*|,2\r\n",
        "|*|T3|*|,|*|x|*<a id=\"\"m\"\">|y|*|,3\r\n",
        "|*|T4|*|,|*|plain \"\"quoted\"\" text|*|,4\r\n",
    };
    for (const LinkPolicy policy : {LinkPolicy::Leave, LinkPolicy::Remove, LinkPolicy::Replace}) {
        SCOPED_TRACE(iniCode(policy));
        BodyRig rig{rows[0], rows[1], rows[2], rows[3]};
        OperationLog log = fixedClockLog();
        processDescriptionLinks(rig.run, policy, "http://mine/$1", log);
        ASSERT_TRUE(writePackageFile(rig.path, PackageLayout::V5x, rig.run, log));
        std::string whole = rows[0] + rows[1] + rows[2] + rows[3];
        rewriteDescriptionLinks(whole, policy, "http://mine/$1");
        EXPECT_EQ(rig.fileBytes(), packageFileBytes(PackageLayout::V5x, whole));
    }

    const std::string open = "|*|T1|*|,|*|<a href=\"\"http://a/>a</a>|*|,1\r\n";
    BodyRig rig{open, rows[1], rows[3]};
    OperationLog log = fixedClockLog();
    processDescriptionLinks(rig.run, LinkPolicy::Replace, "http://mine/", log);
    ASSERT_TRUE(writePackageFile(rig.path, PackageLayout::V5x, rig.run, log));
    EXPECT_EQ(rig.fileBytes(), packageFileBytes(PackageLayout::V5x, open + rows[1] + rows[3]));
}

}  // namespace
}  // namespace kopirel
