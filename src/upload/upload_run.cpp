/*
 * Runs one package upload at a time on a set of worker threads. start checks the authorisation,
 * the package and the journal, then shares one Session with the workers. Each worker claims rows
 * from a counter and gives them to uploadRow, whose platform calls return through Session::call
 * for backoff and token renewal. The last worker to leave builds the report and posts it to the
 * window thread, which frees the run for another start. Pause and stop act between steps, so a
 * request already sent runs to its end.
 */
#include "upload/upload_run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "text/native_path.h"
#include "upload/gateway_call.h"
#include "upload/shop_authorization.h"
#include "upload/upload_journal.h"
#include "upload/upload_package.h"
#include "upload/upload_steps.h"

namespace kopirel {

// State of one run, shared by UploadRun, the workers and the posted report. package, entryIndexes
// and the copied settings are filled before the first thread starts and not changed afterwards, so
// workers read them without a lock.
struct UploadRun::Session {
    UploadPackage package;
    std::vector<std::size_t> entryIndexes;
    std::unique_ptr<UploadJournal> journal;
    std::unique_ptr<ShopAuthorization> authorization;
    AppCredential credential;
    std::string gateway;
    std::string packagePath;
    bool onsale = false;
    UploadBackoff backoff;
    Sleeper sleeper;

    std::atomic<std::size_t> nextRow{0};
    std::atomic<int> finishedRows{0};
    std::atomic<int> finishedWorkers{0};

    // Pause and stop.
    mutable std::mutex controlLock;
    std::condition_variable control;
    bool pausedFlag = false;
    bool stopFlag = false;
    std::string stopReason;

    // The shop's session: one refresh per run, shared by the workers.
    std::mutex tokenLock;
    std::string accessToken;
    bool refreshed = false;

    std::mutex resultLock;
    std::vector<RowResult> results;  // by row index
    // vector<bool> packs several rows into one byte, so even writes to different rows would
    // collide; workers set it under resultLock. A row stays false when it was not claimed or was
    // stopped midway.
    std::vector<bool> reached;

    std::vector<std::thread> threads;

    // Blocks while the run is paused and returns false once it is stopped. The stop flag also ends
    // the wait, so a paused run can be stopped without resuming it.
    bool proceed() {
        std::unique_lock lock(controlLock);
        control.wait(lock, [this] { return !pausedFlag || stopFlag; });
        return !stopFlag;
    }

    bool stopping() const {
        std::lock_guard lock(controlLock);
        return stopFlag;
    }

    // The first stop decides the reason. A stop by the user passes an empty one and sets stopFlag,
    // so a session failure reported later by a worker adds no message.
    void requestStop(std::string reason) {
        {
            std::lock_guard lock(controlLock);
            if (!stopFlag && stopReason.empty()) stopReason = std::move(reason);
            stopFlag = true;
        }
        control.notify_all();
    }

    // A stop cuts the built-in wait short, a pause does not: the predicate looks at stopFlag
    // alone. call checks for a stop again afterwards, which also covers a replaced sleeper.
    void sleep(std::chrono::milliseconds duration) {
        if (sleeper) {
            sleeper(duration);
            return;
        }
        std::unique_lock lock(controlLock);
        control.wait_for(lock, duration, [this] { return stopFlag; });
    }

    GatewayAnswer call(std::string_view method, const std::vector<RequestParameter>& parameters,
                       const std::vector<FormFile>& files) {
        int limited = 0;
        for (;;) {
            std::string token;
            {
                // The token is copied so that the workers' requests can overlap without holding
                // the lock. During a refresh, new requests wait here for its result.
                std::lock_guard lock(tokenLock);
                token = accessToken;
            }
            GatewayAnswer answer = callGateway(gateway, credential, token, method, parameters, files);
            if (answer.callLimited()) {
                // With the default policy the waits are 1, 2, 4, 8, 16, 30, 30 and 30 seconds: the
                // sixth doubles to 32 and is trimmed to 30. The ninth limited answer exceeds
                // maxRetries and is returned.
                if (++limited > backoff.maxRetries || stopping()) return answer;
                auto wait = backoff.first;
                for (int i = 1; i < limited && wait < backoff.longest; ++i) wait *= 2;
                sleep(std::min(wait, backoff.longest));
                if (stopping()) return answer;
                continue;
            }
            if (answer.sessionInvalid()) {
                std::lock_guard lock(tokenLock);
                if (accessToken != token) continue;  // another worker has refreshed it meanwhile
                if (!refreshed) {
                    // Set before the attempt, so a failed refresh is not tried again. Workers
                    // holding the same old token queue on tokenLock and then find either a new
                    // token or this flag.
                    refreshed = true;
                    if (authorization->refresh().ok) {
                        if (const auto kept = authorization->token()) {
                            accessToken = kept->accessToken;
                            continue;
                        }
                    }
                }
                // Takes controlLock while tokenLock is held; taking the two in the opposite order
                // elsewhere could deadlock.
                requestStop(
                    "店铺授权已失效且无法刷新，上传已停止。请重新授权店铺后再次上传，已完成的步骤不会重复");
            }
            return answer;
        }
    }
};

UploadRun::UploadRun(AppModel& appModel, const AddressSettings& addressSettings,
                     std::filesystem::path programHome, WindowThread& windowThread)
    : model(appModel), addresses(addressSettings), home(std::move(programHome)), window(windowThread) {}

// alive goes false first, so callbacks still queued return without touching the destroyed object;
// they hold their own copy of the shared flag. The join then waits for requests in progress.
UploadRun::~UploadRun() {
    *alive = false;
    if (current) current->requestStop({});
    if (current) ended.push_back(current);
    joinWorkers();
}

// Threads must be joined before their session is released, because destroying a joinable
// std::thread terminates the program.
void UploadRun::joinWorkers() {
    for (auto& session : ended) {
        for (auto& thread : session->threads) {
            if (thread.joinable()) thread.join();
        }
    }
    ended.clear();
}

// The checks refuse before current is set, so a failed start leaves no active run and no threads.
// Backoff and sleeper are copied, so changing them later affects the next run.
bool UploadRun::start(const std::string& packagePath, const UploadOptions& options, std::string* message) {
    auto refuse = [&](const std::string& reason) {
        model.log.append("  未开始上传：" + reason);
        if (message) *message = reason;
        return false;
    };
    if (current) return refuse("上传正在进行");
    joinWorkers();

    auto session = std::make_shared<Session>();
    std::string reason;
    const std::optional<AppCredential> credential =
        shopCredential(model.credentials, options.appKey, &reason);
    if (!credential) return refuse(reason);
    session->credential = *credential;
    session->authorization = std::make_unique<ShopAuthorization>(home, addresses, session->credential);
    session->accessToken = session->authorization->validAccessToken();
    if (session->accessToken.empty()) return refuse(session->authorization->notAuthorizedReason());

    session->package = readUploadPackage(packagePath);
    if (!session->package.readable) return refuse("数据包无法读取：" + packagePath);
    session->journal = std::make_unique<UploadJournal>(journalPathFor(packagePath));
    if (!session->journal->load())
        return refuse("上传记录无法读取，为免重复上传未开始：" + session->journal->path());
    session->entryIndexes = session->journal->attach(session->package.rows);
    session->gateway = addresses.openPlatformGateway;
    session->packagePath = packagePath;
    session->onsale = options.onsale;
    session->backoff = backoffPolicy;
    session->sleeper = sleeperOverride;
    session->results.resize(session->package.rows.size());
    session->reached.resize(session->package.rows.size(), false);

    model.log.append("  开始上传数据包：" + packagePath + "，共 " +
                     std::to_string(session->package.rows.size()) + " 个宝贝，上传到：" +
                     session->authorization->nick());
    current = session;
    for (int i = 0; i < kWorkerCount; ++i) {
        session->threads.emplace_back([this, session] { workerMain(session); });
    }
    return true;
}

void UploadRun::workerMain(const std::shared_ptr<Session>& session) {
    const RowSteps steps{
        [&session](std::string_view method, const std::vector<RequestParameter>& parameters,
                   const std::vector<FormFile>& files) { return session->call(method, parameters, files); },
        [&session] { return session->proceed(); },
        *session->journal,
        model.log,
        session->onsale,
        session->package.pictureFolder,
        static_cast<int>(session->package.rows.size())};
    const std::size_t total = session->package.rows.size();
    while (session->proceed()) {
        // fetch_add gives each row to one worker. The counter runs past the end: with 3 rows and
        // no stop, five workers finally draw 3 to 7 and leave.
        const std::size_t index = session->nextRow.fetch_add(1);
        if (index >= total) break;
        const RowResult result = uploadRow(session->package.rows[index], session->entryIndexes[index], steps);
        {
            std::lock_guard lock(session->resultLock);
            session->results[index] = result;
            session->reached[index] = result.outcome != RowOutcome::Stopped;
        }
        const int finished = session->finishedRows.fetch_add(1) + 1;
        window.postBatched([this, alive = alive, finished, total] {
            if (*alive && progressCallback) progressCallback({finished, static_cast<int>(total)});
        });
    }
    // The worker that brings the count to kWorkerCount knows the others are done with the results,
    // so finish runs once per session.
    if (session->finishedWorkers.fetch_add(1) + 1 == kWorkerCount) finish(session);
}

// Runs on the last worker, hence no resultLock. Rows not reached count in totalRows alone: a stop
// after 4 uploads and 1 failure in 10 rows leaves 5 in no other figure.
void UploadRun::finish(const std::shared_ptr<Session>& session) {
    UploadReport report;
    report.packagePath = session->packagePath;
    report.journalPath = session->journal->path();
    report.totalRows = static_cast<int>(session->package.rows.size());
    std::string failureList;
    for (std::size_t i = 0; i < session->package.rows.size(); ++i) {
        if (!session->reached[i]) continue;
        const RowResult& result = session->results[i];
        const UploadRow& row = session->package.rows[i];
        switch (result.outcome) {
            case RowOutcome::Uploaded:
                ++report.uploaded;
                break;
            case RowOutcome::UploadedBefore:
                ++report.uploadedBefore;
                break;
            case RowOutcome::Failed:
                ++report.failed;
                report.failures.push_back({row.rowNumber, row.title, result.reason});
                failureList +=
                    "第" + std::to_string(row.rowNumber) + "行 " + row.title + "：" + result.reason + "\r\n";
                break;
            case RowOutcome::Stopped:
                break;
        }
    }
    {
        std::lock_guard lock(session->controlLock);
        report.stopped = session->stopFlag;
        report.stopReason = session->stopReason;
    }
    if (!failureList.empty()) {
        const std::string path = failureListPathFor(session->packagePath);
        if (writeFileWhole(nativePath(path), failureList)) report.failureListPath = path;
    }
    if (!report.stopReason.empty()) model.log.append("  " + report.stopReason);
    model.log.append("  上传结束：上传成功 " + std::to_string(report.uploaded) + " 个，之前已上传 " +
                     std::to_string(report.uploadedBefore) + " 个，失败 " + std::to_string(report.failed) +
                     " 个");
    // current is cleared before the callback, so the callback may call start at once. The session
    // moves to ended because its last worker may still be returning from this post and is joined
    // later.
    window.post([this, alive = alive, session, report] {
        if (!*alive) return;
        if (current == session) current.reset();
        ended.push_back(session);
        if (reportCallback) reportCallback(report);
    });
}

// Takes effect at the workers' next proceed; a backoff wait or a request under way goes on.
void UploadRun::togglePause() {
    if (!current) return;
    {
        std::lock_guard lock(current->controlLock);
        current->pausedFlag = !current->pausedFlag;
    }
    current->control.notify_all();
}

bool UploadRun::paused() const {
    if (!current) return false;
    std::lock_guard lock(current->controlLock);
    return current->pausedFlag;
}

void UploadRun::stop() {
    if (current) current->requestStop({});
}

bool UploadRun::active() const {
    return current != nullptr;
}

UploadProgress UploadRun::progress() const {
    if (!current) return {};
    return {current->finishedRows.load(), static_cast<int>(current->package.rows.size())};
}

}  // namespace kopirel
