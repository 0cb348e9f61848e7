#pragma once
// The upload run behind "上传到店铺": five worker threads claim the package's rows in order and run
// each row's steps (upload_steps.h) against the seller's shop; the journal beside the package
// makes a second upload resume where the first one ended, and the lock beside it lets one upload
// of the package run at a time. The platform's call-limit and "retry later" answers and lost
// connections are retried with a bounded backoff (a call that creates something only after the
// steps have looked for it); every expired session is refreshed, and one that cannot be refreshed
// ends the run with a message. A failed row is logged with the platform's
// code/msg/sub_code/sub_msg and the other rows go on; a journal that cannot be written ends the
// run before the next call.
//
// start, togglePause and stop run on the window thread; the report reaches the front end as a
// value posted through WindowThread, and the front end reads progress() when it shows it. No
// Display calls.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/address_settings.h"
#include "core/model.h"
#include "core/window_thread.h"
#include "upload/category_answers.h"

namespace kopirel {

struct UploadOptions {
    bool onsale = false;  // "立即上架"; else "放入仓库" (instock)
    std::string appKey;   // the credential to upload with; "" takes the first one
    // taobao.item.add and the picture attaching calls ("旧版接口"), for apps that still have
    // them; else the schema methods (publish_steps.h).
    bool oldInterface = false;
};

// The report's text for a row that went up before and was edited since (the old interface).
inline constexpr const char* kChangedSinceText = "已上传过，之后有修改";
// The report's text for a row whose item was updated to the row's values.
inline constexpr const char* kUpdatedText = "已更新";

struct UploadFailure {
    int rowNumber = 0;
    std::string title;   // GBK
    std::string reason;  // GBK
};

struct UploadReport {
    std::string packagePath;
    std::string journalPath;
    std::string failureListPath;  // written when a row failed; else ""
    int totalRows = 0;
    int uploaded = 0;        // finished in this run
    int uploadedBefore = 0;  // finished by an earlier run
    int changedSince = 0;    // finished by an earlier run and edited since ("已上传过，之后有修改")
    int updated = 0;         // finished by an earlier run, edited since and updated now ("已更新")
    int failed = 0;
    std::vector<UploadFailure> failures;     // in row order
    std::vector<UploadFailure> changedRows;  // the rows counted in changedSince
    std::vector<UploadFailure> updatedRows;  // the rows counted in updated
    // The categories whose rows wait for the seller's answers (their rows count as failed), and
    // the questions file written beside the package for them ("" when none).
    std::vector<CategoryQuestions> questions;
    std::string questionsPath;
    bool authorizationLost = false;  // the shop's session expired and could not be refreshed
    bool stopped = false;            // ended by stop() or by the run itself
    std::string stopReason;          // GBK; "" unless the run ended itself
};

// Progress of a run: rows finished (whatever their outcome) of the total.
struct UploadProgress {
    int finishedRows = 0;
    int totalRows = 0;
};

// The backoff of call limits, "retry later" answers and lost connections: the first wait, doubled
// each time up to the longest; after maxRetries waits the call counts as failed.
struct UploadBackoff {
    std::chrono::milliseconds first{1000};
    std::chrono::milliseconds longest{30000};
    int maxRetries = 8;
};

class UploadRun {
public:
    using ReportCallback = std::function<void(const UploadReport&)>;
    // Waits `duration` unless woken by a stop; tests replace it.
    using Sleeper = std::function<void(std::chrono::milliseconds duration)>;

    UploadRun(AppModel& appModel, const AddressSettings& addressSettings, std::filesystem::path programHome,
              WindowThread& windowThread);
    // Stops a running upload and waits for its workers.
    ~UploadRun();
    UploadRun(const UploadRun&) = delete;
    UploadRun& operator=(const UploadRun&) = delete;

    // Runs on the window thread.
    void setReportCallback(ReportCallback callback) { reportCallback = std::move(callback); }
    void setBackoff(UploadBackoff backoff) { backoffPolicy = backoff; }
    void setSleeper(Sleeper sleeper) { sleeperOverride = std::move(sleeper); }

    // Starts uploading the package at the path text `packagePath`. False, with the reason in the
    // log and in *message, when it cannot start: a run is active, no credential, the shop is not
    // authorised, the package cannot be read, another upload of it is under way, its journal
    // cannot be opened, read or written, the seller's answers in the home cannot be read, or no
    // worker thread could be started.
    bool start(const std::string& packagePath, const UploadOptions& options, std::string* message = nullptr);
    // Whether the last start was refused because the shop's authorisation cannot be used (none, of
    // another app, or expired and not refreshable).
    bool refusedForAuthorization() const { return authorizationRefused; }
    void togglePause();
    bool paused() const;
    // Ends the run at the workers' next safe point; the report follows.
    void stop();
    // True from a successful start until the report was posted (window thread).
    bool active() const;
    UploadProgress progress() const;

private:
    struct Session;
    void workRow(Session& session, std::size_t index);
    void finish(const std::shared_ptr<Session>& session, bool stopped);
    void joinWorkers();

    AppModel& model;
    // The owner's settings, read at each start (a front end loads them after making the run).
    const AddressSettings& addresses;
    std::filesystem::path home;
    WindowThread& window;
    ReportCallback reportCallback;
    UploadBackoff backoffPolicy;
    Sleeper sleeperOverride;

    bool authorizationRefused = false;
    std::shared_ptr<Session> current;
    std::vector<std::shared_ptr<Session>> ended;  // sessions whose threads are joined later
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

}  // namespace kopirel
