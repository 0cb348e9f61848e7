#include "run/download_run.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "core/completion_report.h"
#include "core/worker_crew.h"
#include "download/download_context.h"
#include "download/gateway_request.h"
#include "download/item_record.h"
#include "download/pattern_search.h"
#include "download/pictures.h"
#include "download/xml_reader.h"
#include "package/description_links.h"
#include "package/package_file.h"
#include "text/date_time.h"
#include "text/native_path.h"

namespace kopirel {
namespace {

// The layout of the package file's header. Settings never loaded have no layout: the run then
// appends no rows, and its file has the 5.x header.
PackageLayout fileLayout(const Settings& settings) {
    return settings.packageLayout().value_or(PackageLayout::V5x);
}

}  // namespace

// One run: what its workers share besides the model. The crew claims the rows and appends each
// one under the lock its stop takes, so once a stop has gone through no worker of this run changes
// the run state any more, even a worker still finishing a transfer while a new run starts.
struct DownloadRun::Session {
    // What a worker keeps from one row to the next; only its own worker touches it until the
    // finish, which drops them all.
    struct Worker {
        XmlReader reader;
        PatternSearch search;
        std::size_t credentialIndex = 0;  // 1-based; 0 = none yet
        int rowNumber = 0;                // the last row it started (1-based; 0 for none)
    };

    Session(int total, std::string package, std::string pictures, const Settings& settings, OperationLog& log)
        : totalItems(total),
          packagePath(std::move(package)),
          pictureFolder(std::move(pictures)),
          workers(static_cast<std::size_t>(kWorkerCount) + 1),
          context{settings, log, total, pictureFolder},
          crew(static_cast<std::size_t>(total), kWorkerCount) {
        // Every picture is a safe point too: a pause holds the worker there, a stop ends the item.
        context.proceed = [this] { return crew.proceed(); };
    }

    const int totalItems;
    const std::string packagePath;
    const std::string pictureFolder;
    std::vector<Worker> workers;  // by worker number
    DownloadContext context;
    // Last: it is destroyed first, so its workers are joined before what they use goes.
    WorkerCrew crew;
};

DownloadRun::DownloadRun(AppModel& appModel, Settings& settingsStore, const AddressSettings& addressSettings,
                         AppController& appController, Display& displayPort, Platform& hostPlatform,
                         WindowThread& windowThread)
    : model(appModel),
      settings(settingsStore),
      addresses(addressSettings),
      controller(appController),
      display(displayPort),
      platform(hostPlatform),
      window(windowThread) {}

DownloadRun::~DownloadRun() {
    *alive = false;
    if (current) retire(current);
    // Every run is told first, so that their workers end together.
    for (const auto& session : retired) session->crew.stop();
    for (const auto& session : retired) session->crew.join();
}

std::string DownloadRun::makeDefaultPackagePath() {
    const std::filesystem::path desktop = platform.desktopDirectory();
    const std::filesystem::path folder = desktop / nativePath(defaultPackageFolderName());
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string folderText = gbkPathText(desktop) + "/" + defaultPackageFolderName() + "/";
    // Named by the clock in seconds; a name whose package or picture folder already exists (two
    // runs within one second) takes the next second, so no run replaces an earlier package.
    for (std::int64_t seconds = secondsSinceBeijingEpoch();; ++seconds) {
        const std::string name = "csv" + std::to_string(seconds);
        if (!std::filesystem::exists(nativePath(folderText + name + ".csv"), ec) &&
            !std::filesystem::exists(nativePath(folderText + name), ec)) {
            return folderText + name + ".csv";
        }
    }
}

void DownloadRun::startRun() {
    if (current) return;
    if (model.items.count() == 0) return;
    reapRetired();

    // No path chosen: a new file in the desktop's package folder.
    std::string path = model.run.packagePath();
    if (path.empty()) {
        path = makeDefaultPackagePath();
        model.run.setPackagePath(path);
        display.showPackagePath(path);
    }

    if (model.items.count() > static_cast<std::size_t>(kMaxRowsPerRun)) {
        display.showMessage("提示", "每次采集数量不超过1000个，如超过，请按帮助拆分为几次分别采集！");
        return;
    }
    if (std::string refusal; !packagePathFree(path, model.run, model.log, refusal)) {
        display.showMessage("提示", refusal);
        return;
    }

    // The picture folder first: a run whose pictures cannot be stored would write a package that
    // names files that do not exist, so it does not start.
    const std::string pictureFolder = model.run.packageFolder() + model.run.packageName();
    // Description pictures are referenced by their full path inside the GBK package text; a path
    // GBK cannot hold would name pictures the upload tool never finds.
    if (settings.descPictureMode() != DescPictureMode::None && !isGbkPathText(pictureFolder)) {
        model.log.append("  数据包保存位置含有GBK无法表示的字符，未开始下载：" + pictureFolder);
        display.showMessage(
            "提示",
            "数据包保存位置含有GBK编码无法表示的字符，描述图片的本地引用将指向不存在的图片！\r\n"
            "请用“更改”选择其他保存位置，或在配置中取消“下载描述图片”。");
        return;
    }
    std::error_code folderError;
    std::filesystem::create_directories(nativePath(pictureFolder), folderError);
    if (!std::filesystem::is_directory(nativePath(pictureFolder), folderError)) {
        model.log.append("  数据包图片文件夹无法创建：" + pictureFolder);
        display.showMessage("提示",
                            "数据包图片文件夹无法创建，请用“更改”选择其他保存位置！\r\n" + pictureFolder);
        return;
    }
    removeWriteLeftovers(nativePath(model.run.packageFolder()));
    // The rows wait in a temporary file beside the package file: a run whose rows cannot be kept
    // would download for nothing.
    if (!model.run.openPackageBody(nativePath(path))) {
        model.log.append("  数据包文件无法写入，未开始下载：" + path);
        display.showMessage("提示", "数据包文件无法写入，请用“更改”选择其他保存位置！\r\n" + path);
        return;
    }

    model.items.removeRowsWithoutId();
    const int total = static_cast<int>(model.items.count());
    model.log.append("  去除空ID宝贝【实际宝贝数量为" + std::to_string(total) + "  个宝贝】");
    display.showItemCount(model.items.count());
    // Only rows this run finishes are removed at its end: a row the user had selected before
    // must not be taken for a finished one and lost when it fails.
    for (std::size_t position : model.items.donePositions()) model.items.markDone(position, false);

    model.run.reset(total);

    auto session = std::make_shared<Session>(total, path, pictureFolder, settings, model.log);
    packagePath = path;

    current = session;
    // The crew lives in the session, so its work holds the session by a plain reference and its
    // finish by a weak one.
    Session& running = *session;
    std::string threadProblem;
    const bool started = running.crew.start(
        [this, &running](std::size_t position, int w) { return workRow(running, position, w); },
        [this, weak = std::weak_ptr<Session>(session)](int w, bool stopped) {
            const std::shared_ptr<Session> ended = weak.lock();
            if (!ended) return;
            const int lastRow = ended->workers[static_cast<std::size_t>(w)].rowNumber;
            ended->workers.clear();
            // A stopped run is ended by stopRun on the window thread.
            if (!stopped) completeRun(ended, w, lastRow);
        },
        {}, &threadProblem);
    if (!started) {
        // The workers that did start leave at their next safe point and finish as stopped, which
        // ends nothing: the run ends here, with the list as it was (rows done stay in it).
        model.log.append("  下载线程无法启动，未能开始下载：" + threadProblem);
        model.run.closeAppends();
        retire(session);
        model.run.dropPackageBody();
        return;
    }
    startedAt = std::chrono::steady_clock::now();
    pausedFor = {};
    pausedSince.reset();
    controller.setRunActive(true);
}

void DownloadRun::togglePause() {
    if (!current) return;
    const bool paused = current->crew.togglePause();
    const auto now = std::chrono::steady_clock::now();
    if (paused) {
        pausedSince = now;
        finishedAtPause = model.run.finishedItems();
    } else {
        if (pausedSince) pausedFor += now - *pausedSince;
        pausedSince.reset();
    }
    controller.setRunPaused(paused);
}

RunProgress DownloadRun::progress(std::chrono::steady_clock::time_point now) const {
    RunProgress p;
    p.total = model.run.totalItems();
    p.paused = current && pausedSince.has_value();
    p.finished = std::min(p.paused ? finishedAtPause : model.run.finishedItems(), p.total);
    if (!current) return p;
    const auto ranUntil = pausedSince.value_or(now);
    const double seconds = std::chrono::duration<double>(ranUntil - startedAt - pausedFor).count();
    if (seconds > 0.5) p.itemsPerSecond = p.finished / seconds;
    if (p.itemsPerSecond > 0) {
        p.secondsLeft = std::llround((p.total - p.finished) / p.itemsPerSecond);
    }
    return p;
}

void DownloadRun::stopRun() {
    const std::shared_ptr<Session> session = current;
    if (!session) return;
    // The workers go on while the question is open.
    const MessageAnswer answer = display.ask("是否将已完成的宝贝生成数据包！",
                                             "点< 是 >---中止并将已完成的宝贝生成数据包！\r\n\r\n点< 否 "
                                             ">---直接中止！\r\n\r\n点<取消>---不中止返回继续处理！",
                                             MessageButtons::YesNoCancel, MessageIcon::Question);
    if (answer != MessageAnswer::Yes && answer != MessageAnswer::No) return;
    // A run that has begun completing, or was stopped meanwhile, is left to that.
    if (!session->crew.stop()) return;
    // No worker of this run appends from here on; the body holds whole rows only.
    model.run.closeAppends();
    retire(session);

    if (answer == MessageAnswer::No) {
        model.log.append("  已停止，未生成数据包；已下载的图片保留在：" + session->pictureFolder);
    } else {
        // Rows no worker had claimed are still in the list, untouched, for the next run.
        const int notAttempted = session->totalItems - static_cast<int>(session->crew.claimedCount());
        model.log.append("  已停止：" + std::to_string(notAttempted) + " 个宝贝未开始下载，仍在列表中");
        model.run.setFailureCountFromCounters();
        processDescriptionLinks(model.run, settings.descLinkPolicy(), settings.descLinkReplacement(),
                                model.log);
        showPackageWritten(
            writePackageFile(session->packagePath, fileLayout(settings), model.run, model.log));
    }
    model.run.dropPackageBody();
    controller.setRunActive(false);
}

void DownloadRun::retire(std::shared_ptr<Session> session) {
    if (current == session) current.reset();
    retired.push_back(std::move(session));
}

void DownloadRun::reapRetired() {
    std::erase_if(retired, [](const std::shared_ptr<Session>& session) {
        if (!session->crew.workersLeft()) return false;
        session->crew.join();
        return true;
    });
}

bool DownloadRun::workRow(Session& session, std::size_t position, int w) {
    Session::Worker& state = session.workers[static_cast<std::size_t>(w)];
    WorkerCrew& crew = session.crew;
    const CredentialList& credentials = model.credentials;
    const std::size_t credentialCount = credentials.count();
    const std::string total = std::to_string(session.totalItems);
    const std::string worker = std::to_string(w);

    // Each worker goes through the credentials from where its last row left off.
    auto rotateCredential = [&] {
        if (state.credentialIndex == credentialCount) state.credentialIndex = 0;
        state.credentialIndex += 1;
    };
    // Fetches the item with the current credential and loads the reply; false when the worker
    // must end.
    // A request that brings nothing to read says why in a line of its own.
    auto fetchAndLoad = [&](const std::string& itemId) {
        if (!crew.proceed()) return false;
        WebResponse response;
        if (state.credentialIndex >= 1 && state.credentialIndex <= credentialCount) {
            response = requestItemDetails(itemId, credentials.at(state.credentialIndex), addresses);
            if (!response.answered()) {
                model.log.append("线程：" + worker + "  第" + std::to_string(state.rowNumber) +
                                 "个宝贝的应答未取到：" +
                                 describeFailure(response, kDefaultRequestTimeoutSec));
            }
        }
        // The body of an answer, whatever its status: the platform's error replies come so.
        state.reader.load(response.answered() ? std::move(response.body) : std::string(), false, false);
        return crew.proceed();
    };

    const int n = static_cast<int>(position) + 1;
    state.rowNumber = n;
    const std::string row = std::to_string(n);
    rotateCredential();

    const ItemRow item = model.items.row(position).value_or(ItemRow{});
    model.log.append("线程：" + worker + "  开始下载 第：" + row + "/" + total + " 个宝贝:" + item.title);

    if (!fetchAndLoad(item.itemId)) return false;
    const std::string failedRow = "线程：" + worker + "  第" + row + "个宝贝下载失败！";
    int retryCount = 0;
    while (isErrorReply(state.reader)) {
        rotateCredential();
        retryCount += 1;
        if (!fetchAndLoad(item.itemId)) return false;
        model.log.append(failedRow + "正在重试！");
        if (static_cast<std::size_t>(retryCount) >= credentialCount) {
            state.credentialIndex = 0;
            if (isErrorReply(state.reader)) {
                model.log.append(failedRow + "####################请联系工具开始页下方的在线客服！");
            }
            break;
        }
    }

    const DownloadContext& context = session.context;
    ItemRecord record = extractItemRecord(state.reader, item, w, n, context);
    if (!crew.proceed()) return false;
    if (settings.descPictureMode() != DescPictureMode::None)
        downloadDescriptionPictures(record, state.search, w, n, context);
    if (!crew.proceed()) return false;
    downloadMainPictures(record, state.reader, w, n, context);
    if (!crew.proceed()) return false;
    downloadSalePropertyPictures(record, state.reader, w, n, context);

    if (!record.title.empty()) {
        if (!crew.proceed()) return false;
        // Row and done mark go together, so a stop never finds a row in the package whose list
        // row is not marked, nor the reverse.
        const bool appended = crew.runUnlessStopped([&] {
            if (appendPackageRow(model.run, record, settings.packageLayout(),
                                 addresses.tmallItemPagePrefix)) {
                model.items.markDone(position);
            }
        });
        if (!appended) return false;
    }
    model.log.append(" 线程：" + worker + " 第：" + row + "/" + total + " 个宝贝 下载完成！");
    model.run.countFinishedItem();
    return true;
}

void DownloadRun::completeRun(const std::shared_ptr<Session>& session, int worker, int row) {
    model.run.setFailureCountFromCounters();
    processDescriptionLinks(model.run, settings.descLinkPolicy(), settings.descLinkReplacement(), model.log);
    model.log.append("  线程：" + std::to_string(worker) + " 第：" + std::to_string(row) + "/" +
                     std::to_string(session->totalItems) + " 个宝贝 下载完成！成功： " +
                     std::to_string(model.run.successCount()) + " 失败：" +
                     std::to_string(model.run.failureCount()) + " 正在写文件...");
    const bool written = writePackageFile(session->packagePath, fileLayout(settings), model.run, model.log);
    model.run.dropPackageBody();
    std::weak_ptr<bool> stillAlive = alive;
    window.post([this, session, stillAlive, written] {
        if (stillAlive.expired()) return;
        finishOnWindowThread(session, written);
    });
}

void DownloadRun::showPackageWritten(bool written) {
    packageWritten = written;
    CompletionReport report = completionReportOf(model.run);
    report.packageWritten = written;
    model.run.setPackagePath("");
    display.showPackagePath("");
    // The finished rows leave the list only once the package that holds them is on disk; after a
    // failed write they stay for the next run, which packages them again.
    if (written) {
        model.items.removeDoneRows();
        display.showItemCount(model.items.count());
    } else {
        model.log.append("  数据包写入失败，已完成的宝贝保留在列表中！");
    }
    display.showReport(report);
}

void DownloadRun::finishOnWindowThread(const std::shared_ptr<Session>& session, bool written) {
    showPackageWritten(written);
    retire(session);
    controller.setRunActive(false);
}

}  // namespace kopirel
