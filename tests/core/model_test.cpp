#include "core/model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "core/testing/package_body.h"
#include "core/testing/recording_platform.h"
#include "text/native_path.h"

namespace kopirel {
namespace {

void fill(ItemList& list, const std::vector<std::vector<std::string>>& rows) {
    for (const auto& r : rows) list.append(r[0], r[1], r[2], r[3]);
}

TEST(ItemList, rowOperationsAddressRowsByPosition) {
    ItemList list;
    fill(list, {{"Apple", "1.00", "http://a/1", "11"},
                {"梨子", "2.00", "http://a/2", "22"},
                {"apple", "3.00", "http://a/3", "33"}});
    EXPECT_EQ(list.append("桃", "", "http://a/4", ""), 3u);
    EXPECT_EQ(list.count(), 4u);
    EXPECT_EQ(list.field(1, ItemColumn::Title), "梨子");
    EXPECT_EQ(list.field(2, ItemColumn::ItemId), "33");
    EXPECT_EQ(list.field(9, ItemColumn::Title), "");
    EXPECT_TRUE(list.setField(0, ItemColumn::Price, "9.90"));
    EXPECT_FALSE(list.setField(4, ItemColumn::Price, "1"));
    EXPECT_EQ(list.row(0)->price, "9.90");
    EXPECT_FALSE(list.row(4).has_value());

    EXPECT_TRUE(list.removeAt(1));
    EXPECT_FALSE(list.removeAt(3));
    EXPECT_EQ(list.field(1, ItemColumn::Title), "apple");
    list.clear();
    EXPECT_EQ(list.count(), 0u);
}

TEST(ItemList, findTitleIgnoresAsciiCaseFromTheTop) {
    ItemList list;
    fill(list, {{"Red SHOE 红色", "", "", "1"}, {"red shoe 红色", "", "", "2"}, {"红色", "", "", "3"}});
    struct Case {
        const char* title;
        std::optional<std::size_t> expected;
    } const cases[] = {
        {"red shoe 红色", 0}, {"RED SHOE 红色", 0}, {"红色", 2}, {"红", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(list.findTitle(c.title), c.expected);
    }
}

TEST(ItemList, doneMarksGiveRemoval) {
    ItemList list;
    fill(list,
         {{"a", "", "", "1"}, {"b", "", "", ""}, {"c", "", "", "3"}, {"d", "", "", ""}, {"e", "", "", "5"}});
    EXPECT_TRUE(list.markDone(4));
    EXPECT_TRUE(list.markDone(2));
    EXPECT_FALSE(list.markDone(5));
    EXPECT_EQ(list.donePositions(), (std::vector<std::size_t>{2, 4}));

    std::vector<std::size_t> removedPositions;
    list.setObserver([&](const ItemListChange& change) {
        if (change.kind == ItemListChange::Kind::Removed) removedPositions.push_back(change.position);
    });
    EXPECT_EQ(list.removeDoneRows(), 2u);
    EXPECT_EQ(removedPositions, (std::vector<std::size_t>{4, 2}));
    EXPECT_EQ(list.removeRowsWithoutId(), 2u);
    ASSERT_EQ(list.count(), 1u);
    EXPECT_EQ(list.field(0, ItemColumn::Title), "a");
}

TEST(ItemList, workersReadWhileTheWindowThreadMarksDone) {
    ItemList list;
    for (int i = 0; i < 500; ++i) list.append("t" + std::to_string(i), "", "", std::to_string(i));
    std::atomic<bool> wrong{false};
    std::vector<std::thread> readers;
    for (int w = 0; w < kWorkerCount; ++w) {
        readers.emplace_back([&] {
            for (std::size_t i = 0; i < 500; ++i) {
                if (list.field(i, ItemColumn::ItemId) != std::to_string(i)) wrong = true;
            }
        });
    }
    for (std::size_t i = 0; i < 500; i += 2) list.markDone(i);
    for (auto& t : readers) t.join();
    EXPECT_FALSE(wrong);
    EXPECT_EQ(list.donePositions().size(), 250u);
}

TEST(OutputPaths, folderAndNameFollowTheLastSlashAndDot) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    } const cases[] = {
        {"/out/data.csv", "/out/", "data"},
        {"/out/data.2015.csv", "/out/", "data.2015"},
        {"/out/.csv", "/out/", ""},
        {"/out/my.dir/data", "/out/my.dir/", ""},
        {"/桌面/Zeltra生成数据包/csv1434441600.csv", "/桌面/Zeltra生成数据包/", "csv1434441600"},
        {"/数据.包/宝贝表.csv", "/数据.包/", "宝贝表"},
        {"data.csv", "", "data"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(packageFolderFromPath(c.path), c.folder);
        EXPECT_EQ(packageNameFromPath(c.path), c.name);
        RunState run;
        run.setPackagePath(c.path);
        EXPECT_EQ(run.packageFolder(), c.folder);
        EXPECT_EQ(run.packageName(), c.name);
    }
}

// Five workers append rows at the same time, as a run's workers do: every append counts as a
// success and the body holds whole rows only.
TEST(RunState, appendsFromEveryWorkerCountAndKeepWholeRows) {
    for (const int total : {0, 3, 4000}) {
        SCOPED_TRACE(total);
        RecordingPlatform platform;
        RunState run;
        ASSERT_TRUE(run.openPackageBody(platform.desktopDirectory() / "x.csv"));
        run.reset(total);
        std::atomic<int> nextRow{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkerCount; ++w) {
            workers.emplace_back([&] {
                while (!go) std::this_thread::yield();
                for (int row = nextRow.fetch_add(1); row < total; row = nextRow.fetch_add(1))
                    run.appendRowAndCountSuccess("row" + std::to_string(row) + "\r\n");
            });
        }
        go = true;
        for (auto& t : workers) t.join();

        EXPECT_EQ(run.successCount(), total);
        run.setFailureCountFromCounters();
        EXPECT_EQ(run.failureCount(), 0);
        // Whole rows only: the body holds exactly `total` complete lines.
        const std::string body = packageBodyText(run);
        EXPECT_EQ(static_cast<int>(std::count(body.begin(), body.end(), '\n')), total);
    }
}

TEST(RunState, closedAppendsAreRefusedUntilTheNextReset) {
    RecordingPlatform platform;
    RunState run;
    run.setPackagePath("/out/x.csv");
    run.reset(4);
    EXPECT_FALSE(run.appendRowAndCountSuccess("a\r\n"));  // no body yet
    ASSERT_TRUE(run.openPackageBody(platform.desktopDirectory() / "x.csv"));
    EXPECT_TRUE(run.appendRowAndCountSuccess("a\r\n"));
    run.closeAppends();
    EXPECT_TRUE(run.appendsClosed());
    EXPECT_FALSE(run.appendRowAndCountSuccess("b\r\n"));
    EXPECT_EQ(packageBodyText(run), "a\r\n");
    EXPECT_EQ(run.successCount(), 1);
    run.setFailureCountFromCounters();
    EXPECT_EQ(run.failureCount(), 3);
    run.updatePackageBody([](std::string& row) { row.insert(0, "c"); });
    EXPECT_EQ(packageBodyText(run), "ca\r\n");

    run.reset(2);
    EXPECT_FALSE(run.appendsClosed());
    EXPECT_EQ(run.successCount(), 0);
    EXPECT_EQ(run.failureCount(), 0);
    EXPECT_EQ(run.packageName(), "x");          // the paths survive a reset
    EXPECT_EQ(packageBodyText(run), "ca\r\n");  // and so does the body, until it is dropped

    run.dropPackageBody();
    EXPECT_FALSE(run.readPackageBody([](std::string_view) { return true; }));
    EXPECT_TRUE(std::filesystem::is_empty(platform.desktopDirectory()));  // no temporary file left
}

TEST(OperationLog, linesCarryTheTimeAndNeverInterleave) {
    OperationLog log([] { return std::string("2015年6月16日13时5分40秒"); });
    EXPECT_EQ(log.append("  去除空ID宝贝"), "2015年6月16日13时5分40秒  去除空ID宝贝\r\n");
    log.appendLine("built\r\n");
    EXPECT_EQ(log.text(), "2015年6月16日13时5分40秒  去除空ID宝贝\r\nbuilt\r\n");

    std::vector<std::string> seen;
    log.setObserver([&](const std::string& line) { seen.push_back(line); });
    std::vector<std::thread> writers;
    for (int w = 1; w <= kWorkerCount; ++w) {
        writers.emplace_back([&log, w] {
            for (int i = 0; i < 200; ++i)
                log.append("线程：" + std::to_string(w) + " 第" + std::to_string(i));
        });
    }
    for (auto& t : writers) t.join();
    ASSERT_EQ(seen.size(), 1000u);
    std::string expectedTail;
    for (const auto& line : seen) {
        EXPECT_EQ(line.rfind("2015年6月16日13时5分40秒线程：", 0), 0u) << line;
        EXPECT_EQ(line.find("\r\n"), line.size() - 2) << line;
        expectedTail += line;
    }
    EXPECT_EQ(log.text().substr(log.text().size() - expectedTail.size()), expectedTail);
}

TEST(CollectMode, textsOfTheModes) {
    EXPECT_EQ(collectModeText(CollectMode::None), "");
    EXPECT_EQ(collectModeText(CollectMode::SingleItem), "单品");
    EXPECT_EQ(collectModeText(CollectMode::Category), "列表");
    EXPECT_EQ(collectModeText(CollectMode::Store), "店铺");
    EXPECT_EQ(savePathHint(), "点‘更改’可设置数据包保存位置，如不设置，默认保存在桌面！");
}

}  // namespace
}  // namespace kopirel
