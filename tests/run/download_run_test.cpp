#include "run/download_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <set>

#include "download/pictures.h"
#include "package/csv_layout.h"
#include "run_rig.h"
#include "support/package_csv.h"
#include "text/gbk.h"
#include "text/native_path.h"
#include "web/timed_request.h"

namespace kopirel {
namespace {

using test::RunRig;
using test::TestReply;

// Request threads count themselves out after their transfer; the suite ends only once they have,
// so none is still signalling while the process tears its statics down.
class RequestThreadsEnded : public ::testing::Environment {
public:
    void TearDown() override { waitForRequestThreads(std::chrono::seconds(30)); }
};
[[maybe_unused]] ::testing::Environment* const kRequestThreadsEnded =
    ::testing::AddGlobalTestEnvironment(new RequestThreadsEnded);

std::vector<std::string> logLines(const RunRig& rig) {
    std::vector<std::string> lines = gbkSplit(rig.model.log.text(), "\r\n");
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

std::size_t countLines(const RunRig& rig, const std::string& part) {
    std::size_t count = 0;
    for (const std::string& line : logLines(rig)) count += gbkContains(line, part) ? 1 : 0;
    return count;
}

// The number at `from` (advancing past it), or -1.
int numberAt(const std::string& text, std::size_t& from) {
    std::size_t end = from;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == from) return -1;
    const int value = std::stoi(text.substr(from, end - from));
    from = end;
    return value;
}

// For lines holding `before` + w + `between` + n: n by w, in log order.
std::map<int, std::vector<int>> numbersByWorker(const RunRig& rig, const std::string& before,
                                                const std::string& between) {
    std::map<int, std::vector<int>> found;
    for (const std::string& line : logLines(rig)) {
        std::size_t at = gbkFind(line, before);
        if (at == kNotFound) continue;
        at += before.size();
        const int worker = numberAt(line, at);
        if (worker < 0 || line.compare(at, between.size(), between) != 0) continue;
        at += between.size();
        found[worker].push_back(numberAt(line, at));
    }
    return found;
}

// Each worker's rows in the order it started them.
std::map<int, std::vector<int>> rowsByWorker(const RunRig& rig) {
    return numbersByWorker(rig, "线程：", "  开始下载 第：");
}

// The item rows of the package file after the 5.x header; nullopt when the file is missing or
// not well formed.
std::optional<std::vector<test::CsvRow>> packageRows(const std::string& path) {
    std::string bytes;
    if (!readFileWhole(nativePath(path), bytes)) return std::nullopt;
    if (bytes.compare(0, kHeader5x.size(), kHeader5x) != 0) return std::nullopt;
    return test::parsePackageCsv(std::string_view(bytes).substr(kHeader5x.size()));
}

void expectWholeRows(const std::vector<test::CsvRow>& rows) {
    std::set<std::string> titles;
    for (const test::CsvRow& row : rows) {
        ASSERT_EQ(row.size(), 49u);
        EXPECT_EQ(row[0], "Item " + std::to_string(std::stoi(row[36]) - 100000));  // title matches num_id
        EXPECT_TRUE(titles.insert(row[0]).second) << "row twice: " << row[0];
    }
}

// The temporary files ("name.kopirel-tmpPID-N") in the folder of the package file: the run keeps
// its rows in one while it runs, and none may be left once it has ended.
std::vector<std::string> temporaryFilesBeside(const std::string& packagePath) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(nativePath(packagePath).parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.find(".kopirel-tmp") != std::string::npos) names.push_back(name);
    }
    return names;
}

TEST(DownloadRun, anEmptyListDoesNothing) {
    RunRig rig;
    rig.run->startRun();
    EXPECT_FALSE(rig.run->active());
    EXPECT_EQ(rig.model.log.text(), "");
    EXPECT_TRUE(rig.display.messages().empty());
    EXPECT_EQ(rig.display.packagePath().value_or(""), "");
    EXPECT_FALSE(rig.display.commandState().has_value());
}

TEST(DownloadRun, rowsWithoutIdAreRemovedAndAnEmptyRunWritesTheHeaderAlone) {
    RunRig rig;
    rig.model.items.append("no id 1", "", "http://item.test/1", "");
    rig.model.items.append("no id 2", "", "http://item.test/2", "");
    ASSERT_TRUE(rig.runToEnd());
    EXPECT_EQ(rig.model.items.count(), 0u);
    EXPECT_EQ(countLines(rig, "  去除空ID宝贝【实际宝贝数量为0  个宝贝】"), 1u);
    EXPECT_EQ(countLines(rig, " 第：0/0 个宝贝 下载完成！成功： 0 失败：0 正在写文件..."), 1u);
    std::string bytes;
    ASSERT_TRUE(readFileWhole(nativePath(rig.run->lastPackagePath()), bytes));
    EXPECT_EQ(bytes, kHeader5x);
    ASSERT_EQ(rig.display.reports().size(), 1u);
    EXPECT_EQ(rig.display.reports()[0].totalLine(), "下载总数： 0");
    EXPECT_EQ(rig.display.reports()[0].successLine(), "成功下载： 0");
    EXPECT_EQ(rig.display.reports()[0].failureLine(), "下载失败： 0");
}

TEST(DownloadRun, threeRowsWithFiveWorkers) {
    RunRig rig;
    for (int i = 1; i <= 3; ++i) rig.addItem(i, 2);
    ASSERT_TRUE(rig.runToEnd());

    // The default package on the desktop, its picture folder beside it holding the main pictures.
    const std::string path = rig.run->lastPackagePath();
    const std::string folder =
        gbkPathText(rig.platform.desktopDirectory()) + "/" + defaultPackageFolderName() + "/";
    ASSERT_EQ(path.compare(0, folder.size() + 3, folder + "csv"), 0) << path;
    ASSERT_EQ(path.substr(path.size() - 4), ".csv");
    std::size_t pictures = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(nativePath(path.substr(0, path.size() - 4)))) {
        pictures += entry.path().extension() == ".tbi" ? 1 : 0;
    }
    EXPECT_EQ(pictures, 6u);
    EXPECT_EQ(temporaryFilesBeside(path), std::vector<std::string>{});

    const auto rows = packageRows(path);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 3u);
    expectWholeRows(*rows);
    for (const test::CsvRow& row : *rows) {
        EXPECT_EQ(row[20], "shop");  // the link tag removed by the settings, its text kept
    }

    EXPECT_EQ(rig.model.items.count(), 0u);
    EXPECT_EQ(rig.display.itemCount(), std::optional<std::size_t>(0));
    EXPECT_EQ(rig.display.packagePath().value_or(""), "");
    EXPECT_TRUE(rig.display.commandState()->enabled(Command::Generate));
    EXPECT_FALSE(rig.display.commandState()->enabled(Command::Stop));
    ASSERT_EQ(rig.display.reports().size(), 1u);
    EXPECT_EQ(rig.display.reports()[0].totalLine(), "下载总数： 3");
    EXPECT_EQ(rig.display.reports()[0].successLine(), "成功下载： 3");
    EXPECT_FALSE(rig.display.reports()[0].showsFailureHelp());
    EXPECT_EQ(rig.display.reports()[0].packageFolder, folder);

    // Every row was started once; the completing worker names its own last row (0 for none).
    const auto started = rowsByWorker(rig);
    std::multiset<int> allRows;
    for (const auto& [worker, rowsOfWorker] : started)
        allRows.insert(rowsOfWorker.begin(), rowsOfWorker.end());
    EXPECT_EQ(allRows, (std::multiset<int>{1, 2, 3}));
    const auto completion = numbersByWorker(rig, "  线程：", " 第：");
    ASSERT_EQ(countLines(rig, "/3 个宝贝 下载完成！成功： 3 失败：0 正在写文件..."), 1u);
    for (const auto& [worker, numbers] : completion) {
        // Only the completion line starts with two blanks before "线程：".
        const auto it = started.find(worker);
        EXPECT_EQ(numbers.back(), it == started.end() ? 0 : it->second.back());
    }
    EXPECT_EQ(countLines(rig, "文件写成功！"), 1u);
}

TEST(DownloadRun, failedItemsStayInTheListInOrder) {
    RunRig rig;
    for (int i = 1; i <= 6; ++i) rig.addItem(i);
    rig.market.setItemFault(RunRig::idOf(2), TestReply::text("garbage <<< not xml"));
    rig.market.setItemFault(RunRig::idOf(5), TestReply::dropped());
    rig.model.items.markDone(4);  // selected by the user before the run: it fails, it must stay
    ASSERT_TRUE(rig.runToEnd());

    EXPECT_EQ(rig.listedIds(), (std::vector<std::string>{RunRig::idOf(2), RunRig::idOf(5)}));
    EXPECT_TRUE(rig.model.items.donePositions().empty());
    EXPECT_EQ(rig.display.itemCount(), std::optional<std::size_t>(2));
    const auto rows = packageRows(rig.run->lastPackagePath());
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->size(), 4u);
    expectWholeRows(*rows);
    ASSERT_EQ(rig.display.reports().size(), 1u);
    EXPECT_EQ(rig.display.reports()[0].failureLine(), "下载失败： 2");
    EXPECT_TRUE(rig.display.reports()[0].showsFailureHelp());
    EXPECT_EQ(countLines(rig, "正在重试"), 0u);  // garbage and dropped replies are not retried
    // The dropped reply says why nothing came; the garbage was an answer.
    EXPECT_EQ(countLines(rig, "第5个宝贝的应答未取到：连接在应答前断开"), 1u) << rig.model.log.text();
    EXPECT_EQ(countLines(rig, "个宝贝的应答未取到："), 1u);
}

TEST(DownloadRun, oneThousandRowsRunButOneThousandAndOneAreRefused) {
    RunRig rig;
    for (int i = 1; i <= 1001; ++i) rig.addItem(i, 0);
    rig.model.items.setField(3, ItemColumn::ItemId, "");  // counted before the rows without id go
    rig.run->startRun();
    EXPECT_FALSE(rig.run->active());
    ASSERT_EQ(rig.display.messages().size(), 1u);
    EXPECT_EQ(rig.display.messages()[0].title, "提示");
    EXPECT_EQ(rig.display.messages()[0].text,
              "每次采集数量不超过1000个，如超过，请按帮助拆分为几次分别采集！");
    EXPECT_EQ(rig.model.items.count(), 1001u);
    EXPECT_EQ(rig.model.log.text(), "");
    const std::string madePath = rig.display.packagePath().value_or("");
    EXPECT_NE(madePath, savePathHint());  // the default path stays for the next run

    rig.model.items.removeAt(1000);
    ASSERT_TRUE(rig.runToEnd());
    EXPECT_EQ(rig.run->lastPackagePath(), madePath);
    EXPECT_EQ(countLines(rig, "  去除空ID宝贝【实际宝贝数量为999  个宝贝】"), 1u);
    const auto rows = packageRows(madePath);
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->size(), 999u);
    expectWholeRows(*rows);
    EXPECT_EQ(rig.model.items.count(), 0u);
}

// Each worker walks the credentials by itself, one per item; an error reply is retried with the
// following ones, at most once per credential, and a spent item sends the worker back to entry 1.
TEST(DownloadRun, credentialsRotatePerWorkerAndRetriesUseTheFollowingOnes) {
    RunRig rig;
    const std::vector<std::string> keys = {"10000001", "10000002", "10000003"};
    rig.market.refuseAppKey(keys[1]);  // entry 2 answers with an error reply
    for (int i = 1; i <= 14; ++i) rig.addItem(i, 0);
    const int unknownRow = 7;  // no reply for it: every credential gets an error reply
    rig.model.items.setField(unknownRow - 1, ItemColumn::ItemId, "999999");
    ASSERT_TRUE(rig.runToEnd());

    std::map<std::string, std::vector<std::string>> keysByItem;
    for (const auto& call : rig.market.itemCalls()) {
        for (const auto& [name, value] : call.parameters) {
            if (name == "app_key") keysByItem[call.itemId].push_back(value);
        }
    }
    std::size_t retries = 0;
    for (const auto& [worker, rows] : rowsByWorker(rig)) {
        SCOPED_TRACE("worker " + std::to_string(worker));
        std::size_t index = 0;
        auto rotate = [&] { index = index == keys.size() ? 1 : index + 1; };
        for (int row : rows) {
            const std::string id = row == unknownRow ? "999999" : RunRig::idOf(row);
            std::vector<std::string> expected;
            rotate();
            expected.push_back(keys[index - 1]);
            auto isError = [&] { return expected.back() == keys[1] || row == unknownRow; };
            std::size_t retryCount = 0;
            while (isError()) {
                rotate();
                ++retryCount;
                expected.push_back(keys[index - 1]);
                if (retryCount == keys.size()) {
                    index = 0;
                    break;
                }
            }
            retries += retryCount;
            EXPECT_EQ(keysByItem[id], expected) << "row " << row;
        }
    }
    EXPECT_EQ(countLines(rig, "个宝贝下载失败！正在重试！"), retries);
    EXPECT_EQ(countLines(rig, "  第7个宝贝下载失败！####################请联系工具开始页下方的在线客服！"),
              1u);
    EXPECT_EQ(rig.listedIds(), std::vector<std::string>{"999999"});
    // The example of a refused entry 2: its retry uses entry 3, which answers.
    EXPECT_GT(retries, 3u);
}

// Items 1 to 3 answer at once; the answers for the others are held, so exactly three items
// finish before the test stops the run, whatever the speed of the machine.
void startWithThreeFinished(RunRig& rig, int items) {
    for (int i = 1; i <= items; ++i) {
        rig.addItem(i);
        if (i > 3) rig.market.holdAnswers(RunRig::idOf(i));
    }
    rig.run->startRun();
    ASSERT_TRUE(rig.window.drainUntil([&] { return countLines(rig, " 个宝贝 下载完成！") >= 3; }));
}

TEST(DownloadRun, stopCancelWhilePausedKeepsTheRunPaused) {
    RunRig rig;
    startWithThreeFinished(rig, 8);
    rig.run->togglePause();
    EXPECT_TRUE(rig.display.commandState()->paused);
    // While paused the progress stands still: a later moment shows the same figures.
    const auto now = std::chrono::steady_clock::now();
    const RunProgress atPause = rig.run->progress(now);
    const RunProgress later = rig.run->progress(now + std::chrono::seconds(30));
    EXPECT_TRUE(atPause.paused);
    EXPECT_EQ(later.finished, atPause.finished);
    EXPECT_EQ(later.itemsPerSecond, atPause.itemsPerSecond);
    EXPECT_EQ(later.secondsLeft, atPause.secondsLeft);
    rig.display.scriptAnswer(MessageAnswer::Cancel);
    rig.run->stopRun();
    ASSERT_EQ(rig.display.messages().size(), 1u);
    const RecordedMessage question = rig.display.messages()[0];
    EXPECT_EQ(question.title, "是否将已完成的宝贝生成数据包！");
    EXPECT_EQ(question.text,
              "点< 是 >---中止并将已完成的宝贝生成数据包！\r\n\r\n点< 否 >---直接中止！\r\n\r\n"
              "点<取消>---不中止返回继续处理！");
    EXPECT_EQ(question.buttons, MessageButtons::YesNoCancel);
    EXPECT_EQ(question.icon, MessageIcon::Question);
    EXPECT_TRUE(rig.run->active());
    EXPECT_TRUE(rig.display.commandState()->paused);

    // Held workers finish their transfers and then wait; nothing more finishes while paused.
    rig.market.releaseHeldAnswers();
    rig.window.drain();
    rig.run->togglePause();
    EXPECT_FALSE(rig.display.commandState()->paused);
    ASSERT_TRUE(rig.waitForEnd());
    const auto rows = packageRows(rig.run->lastPackagePath());
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->size(), 8u);
}

TEST(DownloadRun, stopYesWhilePausedWritesTheFinishedItems) {
    RunRig rig;
    startWithThreeFinished(rig, 12);
    rig.run->togglePause();
    rig.display.scriptAnswer(MessageAnswer::Yes);
    rig.run->stopRun();

    EXPECT_FALSE(rig.run->active());
    const std::string path = rig.run->lastPackagePath();
    const int success = rig.model.run.successCount();
    EXPECT_EQ(success, 3);
    const auto rows = packageRows(path);
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->size(), static_cast<std::size_t>(success));
    expectWholeRows(*rows);
    EXPECT_EQ(temporaryFilesBeside(path), std::vector<std::string>{});
    EXPECT_EQ(rig.model.items.count(), static_cast<std::size_t>(12 - success));
    EXPECT_EQ(countLines(rig, " 个宝贝未开始下载，仍在列表中"), 1u);
    ASSERT_EQ(rig.display.reports().size(), 1u);
    EXPECT_EQ(rig.display.reports()[0].totalItems, 12);
    EXPECT_EQ(rig.display.reports()[0].successCount, success);
    EXPECT_EQ(rig.display.reports()[0].failureCount, 12 - success);
    EXPECT_EQ(rig.display.packagePath(), std::optional<std::string>(""));
    EXPECT_TRUE(rig.display.commandState()->enabled(Command::Generate));
    // The pause ends with the run.
    EXPECT_FALSE(rig.display.commandState()->paused);

    // The stopped workers leave once their transfers end; the next run is not paused, whatever
    // the button read.
    rig.market.releaseHeldAnswers();
    ASSERT_TRUE(rig.runToEnd());
    EXPECT_FALSE(rig.display.commandState()->paused);
    EXPECT_EQ(rig.model.items.count(), 0u);
    // The stopped run's package was left as it was written.
    const auto again = packageRows(path);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->size(), static_cast<std::size_t>(success));
}

// A package file that cannot be written (here a folder stands where the file should go) costs
// no row: the finished items stay in the list, the report says the package failed, and the next
// run writes them once the way is clear. Both ends of a run: the last worker, and a stop with Yes.
TEST(DownloadRun, aPackageThatCannotBeWrittenKeepsTheFinishedRows) {
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stop, Yes" : "run to its end");
        RunRig rig;
        const std::string path = gbkPathText(rig.platform.desktopDirectory()) + "/blocked.csv";
        std::filesystem::create_directories(nativePath(path + "/in-the-way"));
        rig.model.run.setPackagePath(path);
        if (stopped) {
            startWithThreeFinished(rig, 6);
            rig.display.scriptAnswer(MessageAnswer::Yes);
            rig.run->stopRun();
        } else {
            for (int i = 1; i <= 6; ++i) rig.addItem(i);
            ASSERT_TRUE(rig.runToEnd());
        }
        EXPECT_FALSE(rig.run->active());
        EXPECT_FALSE(rig.run->lastPackageWritten());
        EXPECT_EQ(rig.model.items.count(), 6u);
        EXPECT_EQ(rig.display.itemCount(), std::optional<std::size_t>(6));
        ASSERT_EQ(rig.display.reports().size(), 1u);
        EXPECT_FALSE(rig.display.reports()[0].packageWritten);
        EXPECT_EQ(rig.display.reports()[0].packageLine(), "数据包文件写入失败，已完成的宝贝仍在列表中！");
        EXPECT_EQ(countLines(rig, " 文件写失败！"), 1u);
        EXPECT_EQ(countLines(rig, "文件写成功"), 0u);
        EXPECT_EQ(countLines(rig, "数据包写入失败，已完成的宝贝保留在列表中！"), 1u);

        std::filesystem::remove_all(nativePath(path));
        rig.market.releaseHeldAnswers();
        rig.model.run.setPackagePath(path);
        ASSERT_TRUE(rig.runToEnd());
        EXPECT_TRUE(rig.run->lastPackageWritten());
        EXPECT_EQ(rig.model.items.count(), 0u);
        const auto rows = packageRows(path);
        ASSERT_TRUE(rows.has_value());
        EXPECT_EQ(rows->size(), 6u);
        ASSERT_EQ(rig.display.reports().size(), 2u);
        EXPECT_TRUE(rig.display.reports()[1].packageWritten);
        EXPECT_EQ(rig.display.reports()[1].packageLine(), "");
    }
}

TEST(DownloadRun, stopNoWritesNothingAndTheNextRunUsesTheSamePath) {
    RunRig rig;
    startWithThreeFinished(rig, 12);
    rig.display.scriptAnswer(MessageAnswer::No);
    rig.run->stopRun();

    EXPECT_FALSE(rig.run->active());
    const std::string path = rig.display.packagePath().value_or("");
    EXPECT_EQ(path, rig.run->lastPackagePath());
    EXPECT_FALSE(std::filesystem::exists(nativePath(path)));
    EXPECT_EQ(temporaryFilesBeside(path), std::vector<std::string>{});
    EXPECT_TRUE(rig.display.reports().empty());
    EXPECT_EQ(rig.model.items.count(), 12u);
    EXPECT_EQ(rig.model.items.donePositions(), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(countLines(rig, "  已停止，未生成数据包；已下载的图片保留在："), 1u);
    EXPECT_TRUE(rig.display.commandState()->enabled(Command::Generate));

    rig.market.releaseHeldAnswers();
    ASSERT_TRUE(rig.runToEnd());
    EXPECT_EQ(rig.run->lastPackagePath(), path);
    const auto rows = packageRows(path);
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->size(), 12u);
    expectWholeRows(*rows);
}

// Stops pressed at many moments of runs that meet slow, dropped, garbage and refused answers and
// failing pictures: the run never hangs, the package holds whole rows only, as many as were
// counted, and the list keeps exactly the rows that did not get one.
TEST(DownloadRun, stopAtAnyMomentLeavesAConsistentPackage) {
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const bool answerYes = trial % 3 != 2;
        const bool pauseFirst = trial % 2 == 1;
        std::string path;
        std::string written;
        int success = 0;
        {
            RunRig rig;
            for (int i = 1; i <= 15; ++i) rig.addItem(i, 3);
            rig.market.refuseAppKey("10000002");
            rig.market.setItemFault(RunRig::idOf(3), TestReply::text("<<garbage"));
            rig.market.setItemFault(RunRig::idOf(8), TestReply::dropped());
            TestReply slow = TestReply::text(test::itemReply("Item 11"));
            slow.delay = std::chrono::milliseconds(30);
            rig.market.setItemFault(RunRig::idOf(11), slow);
            rig.market.setPicture("good.png", "");  // a picture host that fails
            rig.market.setAnswerDelay(std::chrono::milliseconds(trial % 4));

            rig.run->startRun();
            const std::size_t lines = static_cast<std::size_t>(trial) * 7;
            ASSERT_TRUE(
                rig.window.drainUntil([&] { return !rig.run->active() || logLines(rig).size() >= lines; }));
            if (pauseFirst) rig.run->togglePause();
            rig.display.scriptAnswer(answerYes ? MessageAnswer::Yes : MessageAnswer::No);
            rig.run->stopRun();
            // A run whose last worker began completing before the answer completes by itself.
            ASSERT_TRUE(rig.waitForEnd());

            path = rig.run->lastPackagePath();
            success = rig.model.run.successCount();
            if (!rig.display.reports().empty()) {
                const auto rows = packageRows(path);
                ASSERT_TRUE(rows.has_value());
                EXPECT_EQ(rows->size(), static_cast<std::size_t>(success));
                expectWholeRows(*rows);
                EXPECT_EQ(rig.model.items.count(), static_cast<std::size_t>(15 - success));
                ASSERT_EQ(rig.display.reports().size(), 1u);
                EXPECT_EQ(rig.display.reports()[0].failureCount, 15 - success);
                ASSERT_TRUE(readFileWhole(nativePath(path), written));
            } else {
                EXPECT_FALSE(std::filesystem::exists(nativePath(path)));
                EXPECT_EQ(rig.model.items.count(), 15u);
                EXPECT_EQ(rig.model.items.donePositions().size(), static_cast<std::size_t>(success));
            }
            // Ending the run object waits for the workers still in a transfer; none of them may
            // add to the stopped run.
            rig.run.reset();
            EXPECT_EQ(rig.model.run.successCount(), success);
            if (!written.empty()) {
                std::string after;
                ASSERT_TRUE(readFileWhole(nativePath(path), after));
                EXPECT_EQ(after, written);
            }
        }
    }
}

TEST(DownloadRun, twoDefaultPathRunsWriteTwoFiles) {
    RunRig rig;
    rig.addItem(1);
    ASSERT_TRUE(rig.runToEnd());
    const std::string first = rig.run->lastPackagePath();
    rig.addItem(2);
    ASSERT_TRUE(rig.runToEnd());
    const std::string second = rig.run->lastPackagePath();
    EXPECT_NE(first, second);
    EXPECT_EQ(packageFolderFromPath(first), packageFolderFromPath(second));
    for (const std::string& path : {first, second}) {
        const auto rows = packageRows(path);
        ASSERT_TRUE(rows.has_value()) << path;
        EXPECT_EQ(rows->size(), 1u);
    }
}

// A package file that exists is not replaced unless the seller agreed to it for that path (the
// save dialog asks before it returns a file that exists; the console's --overwrite), and an
// agreement serves one run: the earlier package and its picture folder are never mixed with a
// second run's unasked. A name the dialog returned without ".csv" names another file than the
// one it asked about.
TEST(DownloadRun, anExistingPackageIsReplacedOnlyWhenAsked) {
    RunRig rig;
    const std::string path = gbkPathText(rig.platform.desktopDirectory()) + "/kept.csv";
    ASSERT_TRUE(writeFileWhole(nativePath(path), "earlier package"));
    struct Step {
        const char* name;
        const char* dialogAnswer;  // nullptr: the path is set without the dialog
        bool replaced;
    };
    const std::string withoutExtension = path.substr(0, path.size() - 4);
    const Step steps[] = {{"not asked", nullptr, false},
                          {"the dialog named another file", withoutExtension.c_str(), false},
                          {"asked", path.c_str(), true},
                          {"the agreement is used up", nullptr, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        rig.addItem(1);
        if (step.dialogAnswer) {
            rig.display.scriptFile(step.dialogAnswer);
            rig.controller.choosePackagePath();
        } else {
            ASSERT_TRUE(rig.controller.usePackagePath(path));
        }
        ASSERT_EQ(rig.model.run.packagePath(), path);
        const std::size_t before = rig.display.reports().size();
        if (step.replaced) {
            ASSERT_TRUE(rig.runToEnd());
            EXPECT_EQ(rig.display.reports().size(), before + 1);
            const auto rows = packageRows(path);
            ASSERT_TRUE(rows.has_value());
            EXPECT_EQ(rows->size(), 1u);
        } else {
            std::string bytes;
            readFileWhole(nativePath(path), bytes);
            rig.run->startRun();
            EXPECT_FALSE(rig.run->active());
            EXPECT_EQ(rig.display.reports().size(), before);
            const std::string message = rig.display.messages().back().text;
            EXPECT_TRUE(message.starts_with("数据包文件已存在")) << gbkToUtf8(message);
            std::string after;
            readFileWhole(nativePath(path), after);
            EXPECT_EQ(after, bytes);
            EXPECT_EQ(rig.model.items.count(), 1u);
        }
        rig.model.items.clear();
    }
}

TEST(DownloadRun, anEmptyPackagePathGetsTheDefaultPath) {
    RunRig rig;
    rig.addItem(1);
    rig.model.run.setPackagePath("");  // after a refused path choice
    ASSERT_TRUE(rig.runToEnd());
    const auto rows = packageRows(rig.run->lastPackagePath());
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->size(), 1u);
    EXPECT_EQ(packageFolderFromPath(rig.run->lastPackagePath()),
              gbkPathText(rig.platform.desktopDirectory()) + "/" + defaultPackageFolderName() + "/");
}

}  // namespace
}  // namespace kopirel

namespace kopirel {
namespace {

// One run of one item with the given rules; the whole package file and the run's picture folder.
struct RuledRun {
    std::string bytes;
    std::string pictureFolder;
    bool titleFolderFound = false;  // the folder of `title` in the picture folder, before the rig goes
};

RuledRun runWithRules(const SellerRules& rules, bool descriptionPicture, const std::string& title = "") {
    test::RunRig rig;
    rig.settings.sellerRules().set(rules);
    const std::string id = test::RunRig::idOf(1);
    const std::string picture = "&lt;img src=&quot;" + rig.market.pictureAddress("good.jpg") + "&quot;&gt;";
    rig.market.setItemReply(id, test::itemReply("Item 1", {}, descriptionPicture ? picture : "plain"));
    rig.model.items.append("Item 1", "9.90", "http://item.test/item.htm?id=" + id, id);
    EXPECT_TRUE(rig.runToEnd());
    RuledRun result;
    const std::string path = rig.run->lastPackagePath();
    EXPECT_TRUE(readFileWhole(nativePath(path), result.bytes)) << path;
    result.pictureFolder = path.substr(0, path.size() - 4);
    result.titleFolderFound =
        std::filesystem::is_directory(nativePath(titleFolderPath(result.pictureFolder, title)));
    return result;
}

SellerRules filledIn(bool on) {
    SellerRules rules;
    rules.priceOn = rules.titleOn = rules.stockOn = rules.skipDuplicates = on;
    rules.priceFactorMicros = 2'000'000;
    rules.priceRounding = PriceRounding::End99;
    rules.titleReplacements = {{"Item", "宝贝"}};
    rules.titlePrefix = "新款";
    rules.stockQuantity = 42;
    return rules;
}

TEST(DownloadRunSellerRules, withEveryRuleOffThePackageIsByteForByteTheSame) {
    const RuledRun untouched = runWithRules(SellerRules(), false);
    ASSERT_FALSE(untouched.bytes.empty());
    EXPECT_EQ(runWithRules(filledIn(false), false).bytes, untouched.bytes);
    // The same values switched on do change it, so the comparison above compares something.
    EXPECT_NE(runWithRules(filledIn(true), false).bytes, untouched.bytes);
}

TEST(DownloadRunSellerRules, theRuledRowAndThePicturesFollowTheNewTitle) {
    const RuledRun ruled = runWithRules(filledIn(true), true, "新款宝贝 1");
    const auto rows = test::parsePackageCsv(std::string_view(ruled.bytes).substr(kHeader5x.size()));
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 1u);
    const test::CsvRow& row = rows->front();
    EXPECT_EQ(row[0], "新款宝贝 1");
    EXPECT_EQ(row[7], "19.99");  // 9.90 x 2 = 19.80, up to .99
    EXPECT_EQ(row[9], "42");
    // The description picture lies in the folder of the new title, and the description names it.
    const std::string titleFolder = titleFolderPath(ruled.pictureFolder, "新款宝贝 1");
    EXPECT_TRUE(ruled.titleFolderFound) << titleFolder;
    EXPECT_TRUE(gbkContains(row[20], titleFolder)) << row[20];
}

}  // namespace
}  // namespace kopirel
