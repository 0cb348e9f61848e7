/*
 * Uploads a package to the shop: start() gathers what a run needs in a Session, hands the rows to
 * a worker crew and returns while they work. Workers take rows through workRow, whose steps reach
 * the gateway through Session::call, where expired sessions, call limits and lost answers are
 * dealt with. The worker that ends the run calls finish, which builds the report and posts it to
 * the window thread. There the session moves from current to ended, and its threads are joined at
 * the next start or in the destructor.
 */
#include "upload/upload_run.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>

#include "core/home_lock.h"
#include "core/worker_crew.h"
#include "text/native_path.h"
#include "upload/gateway_call.h"
#include "upload/publish_steps.h"
#include "upload/shop_authorization.h"
#include "upload/upload_journal.h"
#include "upload/upload_package.h"
#include "upload/upload_steps.h"

namespace kopirel {

// The state of one run. What start() fills in before the crew starts is read by the workers
// without a lock; the token, the stop reason and the results change during the run, and workers
// change them under their own mutex.
struct UploadRun::Session {
    UploadPackage package;
    std::vector<std::size_t> entryIndexes;
    std::vector<bool> changed;  // per row: edited since its item went up
    std::unique_ptr<UploadJournal> journal;
    std::unique_ptr<SchemaPublisher> publisher;  // none with the old interface
    std::unique_ptr<ShopAuthorization> authorization;
    AppCredential credential;
    std::string gateway;
    std::string packagePath;
    bool onsale = false;
    UploadBackoff backoff;
    Sleeper sleeper;

    mutable std::mutex stopLock;
    std::string stopReason;  // why the run ended itself

    // The shop's session, shared by the workers; refreshed whenever it expires.
    std::mutex tokenLock;
    std::string accessToken;
    int refreshesInARow = 0;  // refreshes with no call accepted since: a bound against a loop
    bool authorizationLost = false;

    // Taken in start() before the journal is opened and given up in finish before the report is
    // posted.
    std::unique_ptr<FileLock> packageLock;

    std::mutex resultLock;
    std::vector<std::optional<RowResult>> results;  // by row index; none for a row not worked on

    // Set by the worker that finishes the run, before the crew counts every worker as left.
    std::atomic<bool> finishBegun{false};

    // Last: its workers are joined before anything they use goes.
    std::unique_ptr<WorkerCrew> crew;

    bool proceed() { return crew->proceed(); }
    bool stopping() const { return crew->stopping(); }

    // Keeps the first non-empty reason; stop() and the destructor pass an empty one, which leaves
    // the slot free. The reason is stored before the crew is stopped, since the workers may then
    // leave at once and finish reads it.
    void requestStop(std::string reason) {
        {
            std::lock_guard lock(stopLock);
            if (stopReason.empty()) stopReason = std::move(reason);
        }
        crew->stop();
    }

    void sleep(std::chrono::milliseconds duration) {
        if (sleeper) {
            sleeper(duration);
            return;
        }
        crew->sleepFor(duration);
    }

    // Doubles the first wait for each attempt after the first, then caps it. With 1000 ms and
    // 30000 ms, attempts 1 to 5 give 1000, 2000, 4000, 8000 and 16000; attempt 6 reaches 32000 and
    // is cut to 30000. Doubling ends once the cap is reached, so a high attempt number cannot
    // overflow the value.
    std::chrono::milliseconds backoffWait(int attempt) const {
        auto wait = backoff.first;
        for (int i = 1; i < attempt && wait < backoff.longest; ++i) wait *= 2;
        return std::min(wait, backoff.longest);
    }

    // Refreshes the session that `token` was; false when it cannot be refreshed (the run stops).
    bool renewSession(const std::string& token) {
        // Held through the refresh, so workers whose calls fail together wait here and the first
        // to enter refreshes for them.
        std::lock_guard lock(tokenLock);
        if (accessToken != token) return true;  // another worker has refreshed it meanwhile
        // Three refreshes may follow one another without an accepted call; the fourth request
        // gives up. authorizationLost is tested first, so after a loss no worker tries to refresh
        // again.
        if (!authorizationLost && ++refreshesInARow <= 3 && authorization->refresh().ok) {
            if (const auto kept = authorization->token()) {
                accessToken = kept->accessToken;
                return true;
            }
        }
        authorizationLost = true;
        requestStop("店铺授权已失效且无法刷新，上传已停止。请重新授权店铺后再次上传，已完成的步骤不会重复");
        return false;
    }

    GatewayAnswer call(std::string_view method, const std::vector<RequestParameter>& parameters,
                       const std::vector<FormFile>& files, CallKind kind) {
        // Counts backoff waits, not session refreshes, which repeat the call at once and have
        // their own bound in renewSession.
        int waits = 0;
        for (;;) {
            std::string token;
            {
                std::lock_guard lock(tokenLock);
                token = accessToken;
            }
            GatewayAnswer answer = callGateway(gateway, credential, token, method, parameters, files, kind);
            if (answer.sessionInvalid()) {
                if (!renewSession(token)) return answer;
                continue;
            }
            // Either answer shows that the platform accepted the session, so the count of
            // refreshes starts again.
            if (answer.outcome == GatewayOutcome::Ok || answer.outcome == GatewayOutcome::PlatformError) {
                std::lock_guard lock(tokenLock);
                refreshesInARow = 0;
            }
            // A call limit, "retry later" and a request that never left are answered before anything
            // was done; a lost answer may hide a call carried out, which only a read may repeat.
            const bool again = answer.callLimited() || answer.outcome == GatewayOutcome::NotSent ||
                               (answer.retryLater() && !answer.unknownWhetherDone()) ||
                               (kind == CallKind::Reads && answer.unknownWhetherDone());
            // With maxRetries at 8 the call goes out at most nine times, session refreshes apart:
            // the ninth such answer makes waits 9 and is returned to the row's steps.
            if (!again || ++waits > backoff.maxRetries || stopping()) return answer;
            sleep(backoffWait(waits));
            // A stop may have come during the wait; the last answer is then returned instead of
            // sending the call once more.
            if (stopping()) return answer;
        }
    }
};

UploadRun::UploadRun(AppModel& appModel, const AddressSettings& addressSettings,
                     std::filesystem::path programHome, WindowThread& windowThread)
    : model(appModel), addresses(addressSettings), home(std::move(programHome)), window(windowThread) {}

// Marks the object dead first, for posted reports that share the flag, then stops the current run
// and joins it. The workers use this object's members in workRow and finish, so it must not go
// before they have left.
UploadRun::~UploadRun() {
    *alive = false;
    if (current) current->requestStop({});
    if (current) ended.push_back(current);
    joinWorkers();
}

// Blocks until the workers have left, so a session belongs in `ended` only once it has reported,
// been told to stop or failed to begin.
void UploadRun::joinWorkers() {
    for (auto& session : ended) session->crew->join();
    ended.clear();
}

bool UploadRun::start(const std::string& packagePath, const UploadOptions& options, std::string* message) {
    auto refuse = [&](const std::string& reason) {
        model.log.append("  未开始上传：" + reason);
        if (message) *message = reason;
        return false;
    };
    // Cleared before any refusal, so that refusedForAuthorization() speaks of this start alone.
    authorizationRefused = false;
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
    if (const std::string notice = session->authorization->takeTokenFileNotice(); !notice.empty())
        model.log.append("  " + notice);
    if (session->accessToken.empty()) {
        authorizationRefused = true;
        return refuse(session->authorization->notAuthorizedReason());
    }

    session->package = readUploadPackage(packagePath);
    if (!session->package.readable) return refuse("数据包无法读取：" + packagePath);
    const std::string lockPath = uploadLockPathFor(packagePath);
    // The lock comes before the journal is opened, so two uploads of one package cannot both read
    // it and then add the same items. busy() tells another holder, whose process is named, from a
    // lock file that could not be made.
    session->packageLock = std::make_unique<FileLock>(nativePath(lockPath), std::chrono::milliseconds(0));
    if (!session->packageLock->held()) {
        if (session->packageLock->busy()) {
            const long holder = session->packageLock->holder();
            const std::string name = processName(holder);
            return refuse("这个数据包正在由另一个上传使用（进程 " + std::to_string(holder) +
                          (name.empty() ? "" : " " + name) + "），为免重复上传未开始：" + lockPath);
        }
        return refuse("上传锁文件无法创建：" + lockPath + "：" +
                      std::strerror(session->packageLock->error()));
    }
    session->journal = std::make_unique<UploadJournal>(journalPathFor(packagePath),
                                                       std::string(pathTextFileName(packagePath)));
    if (!session->journal->open(legacyJournalPathFor(packagePath)))
        return refuse(session->journal->problem());
    // Fills in, for each row, the index of its journal entry and whether it was edited since;
    // workRow reads both by the row's index.
    if (!session->journal->attach(session->package.rows, session->entryIndexes, &session->changed))
        return refuse(session->journal->problem());
    if (!options.oldInterface) {
        CategoryAnswerStore answers(home);
        if (!answers.load(reason)) return refuse(reason);
        session->publisher = std::make_unique<SchemaPublisher>(*session->journal, answers.all());
    }
    session->gateway = addresses.openPlatformGateway;
    session->packagePath = packagePath;
    session->onsale = options.onsale;
    session->backoff = backoffPolicy;
    session->sleeper = sleeperOverride;
    // Sized before a worker starts, so each one writes to a slot that already exists and the
    // vector is not reallocated under them.
    session->results.resize(session->package.rows.size());
    session->crew = std::make_unique<WorkerCrew>(session->package.rows.size(), kWorkerCount);

    model.log.append("  开始上传数据包：" + packagePath + "，共 " +
                     std::to_string(session->package.rows.size()) + " 个宝贝，上传到：" +
                     session->authorization->nick() + (options.oldInterface ? "（旧版接口）" : ""));
    current = session;
    // The crew's callbacks hold the session by reference or weakly: it is never destroyed on one
    // of its own workers.
    std::string threadProblem;
    const bool started = session->crew->start(
        [this, &s = *session](std::size_t index, int) {
            workRow(s, index);
            return true;
        },
        [this, weak = std::weak_ptr<Session>(session)](int, bool stopped) {
            if (const auto s = weak.lock()) {
                s->finishBegun = true;
                finish(s, stopped);
            }
        },
        {}, &threadProblem);
    if (!started) {
        // The crew is stopped by now. When workers did start, the last of them to leave reports
        // the run as ended with this reason; when none did (they have all left and none began the
        // finish), the upload never began.
        const std::string threadReason = "上传线程无法启动：" + threadProblem;
        // The order of the tests matters: finishBegun is set before the last worker is counted as
        // left, so once workersLeft() is true, a false flag means that no finish will come. Read
        // the other way round, the flag could be false just before a finish, and the run would be
        // both refused and reported.
        if (session->crew->workersLeft() && !session->finishBegun) {
            current.reset();
            ended.push_back(session);
            return refuse(threadReason);
        }
        // Here workers did start, so the failure is treated like a run that ended itself: start()
        // returns true and the reason arrives with the report.
        session->requestStop(threadReason);
    }
    return true;
}

void UploadRun::workRow(Session& session, std::size_t index) {
    // Binds the row's steps to this session: calls go through its retries and pauses through its
    // backoff. One attempt at adding the item is granted even when maxRetries is 0.
    const RowSteps steps{[&session](std::string_view method, const std::vector<RequestParameter>& parameters,
                                    const std::vector<FormFile>& files,
                                    CallKind kind) { return session.call(method, parameters, files, kind); },
                         [&session] { return session.proceed(); },
                         [&session](int attempt) { session.sleep(session.backoffWait(attempt)); },
                         *session.journal,
                         model.log,
                         session.onsale,
                         session.package.pictureFolder,
                         static_cast<int>(session.package.rows.size()),
                         std::max(1, session.backoff.maxRetries),
                         session.publisher.get()};
    const RowResult result =
        uploadRow(session.package.rows[index], session.entryIndexes[index], session.changed[index], steps);
    // Without a journal a later upload could not tell what has been done, so one row's journal
    // failure ends the run for the others too.
    if (result.outcome == RowOutcome::JournalFailed) session.requestStop("上传已停止：" + result.reason);
    std::lock_guard lock(session.resultLock);
    session.results[index] = result;
}

// Runs on a worker thread, so the front end gets the report through window.post and not by a
// direct call.
void UploadRun::finish(const std::shared_ptr<Session>& session, bool stopped) {
    UploadReport report;
    report.packagePath = session->packagePath;
    report.journalPath = session->journal->path();
    report.totalRows = static_cast<int>(session->package.rows.size());
    std::string failureList;
    for (std::size_t i = 0; i < session->package.rows.size(); ++i) {
        // Rows that no worker finished have no result, and stopped rows have one that is not
        // counted. If 10 rows are stopped after 4 uploads and 1 failure, the report holds total
        // 10, uploaded 4 and failed 1; the other five show only as the difference.
        if (!session->results[i]) continue;
        const RowResult& result = *session->results[i];
        const UploadRow& row = session->package.rows[i];
        switch (result.outcome) {
            case RowOutcome::Uploaded:
                ++report.uploaded;
                break;
            case RowOutcome::UploadedBefore:
                ++report.uploadedBefore;
                break;
            case RowOutcome::ChangedSince:
                ++report.changedSince;
                report.changedRows.push_back({row.rowNumber, row.title, kChangedSinceText});
                break;
            case RowOutcome::Updated:
                ++report.updated;
                report.updatedRows.push_back({row.rowNumber, row.title, kUpdatedText});
                break;
            case RowOutcome::Failed:
                ++report.failed;
                report.failures.push_back({row.rowNumber, row.title, result.reason});
                failureList +=
                    "第" + std::to_string(row.rowNumber) + "行 " + row.title + "：" + result.reason + "\r\n";
                break;
            case RowOutcome::Stopped:
            case RowOutcome::JournalFailed:
                break;
        }
    }
    report.stopped = stopped;
    {
        std::lock_guard lock(session->stopLock);
        report.stopReason = session->stopReason;
    }
    {
        std::lock_guard lock(session->tokenLock);
        report.authorizationLost = session->authorizationLost;
    }
    if (!failureList.empty()) {
        const std::string path = failureListPathFor(session->packagePath);
        if (writeFileWhole(nativePath(path), failureList)) report.failureListPath = path;
    }
    if (session->publisher) report.questions = session->publisher->questions();
    if (!report.questions.empty()) {
        const std::string path = questionsPathFor(session->packagePath);
        if (writeFileWhole(nativePath(path), categoryQuestionsFileText(report.questions))) {
            report.questionsPath = path;
            model.log.append("  有类目的必填项需要回答，问题已写入：" + path);
        }
    }
    if (!report.stopReason.empty()) model.log.append("  " + report.stopReason);
    model.log.append(
        "  上传结束：上传成功 " + std::to_string(report.uploaded) + " 个，之前已上传 " +
        std::to_string(report.uploadedBefore) + " 个，" +
        (report.changedSince > 0
             ? std::string(kChangedSinceText) + " " + std::to_string(report.changedSince) + " 个，"
             : std::string()) +
        (report.updated > 0 ? std::string(kUpdatedText) + " " + std::to_string(report.updated) + " 个，"
                            : std::string()) +
        "失败 " + std::to_string(report.failed) + " 个");
    session->packageLock.reset();  // another upload of the package may start once this one has reported
    // The copied `alive` outlives the UploadRun, so the handler can test it before touching
    // `this`. Capturing the session keeps it in existence until the window thread has put it into
    // `ended`.
    window.post([this, alive = alive, session, report] {
        if (!*alive) return;
        if (current == session) current.reset();
        ended.push_back(session);
        // Called last: `current` is already empty, so the callback finds no run active and can
        // start the next upload itself.
        if (reportCallback) reportCallback(report);
    });
}

void UploadRun::togglePause() {
    if (current) current->crew->togglePause();
}

bool UploadRun::paused() const {
    return current && current->crew->paused();
}

void UploadRun::stop() {
    if (current) current->requestStop({});
}

bool UploadRun::active() const {
    return current != nullptr;
}

// Both numbers are 0 when no run is active, so a caller must check the total before dividing by
// it.
UploadProgress UploadRun::progress() const {
    if (!current) return {};
    return {static_cast<int>(current->crew->finishedCount()), static_cast<int>(current->package.rows.size())};
}

}  // namespace kopirel
