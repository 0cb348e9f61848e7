#pragma once
// The status bar's run line: the version, what a crawl, a run or an upload is doing (items done,
// rate, time left, from the engine's RunProgress; rows uploaded; the shop's authorisation under
// way) and a progress bar while a run or an upload is active.

#include <QString>

#include "collect/link_collector.h"
#include "run/download_run.h"
#include "upload/upload_run.h"

class QLabel;
class QProgressBar;
class QStatusBar;

namespace kopirel {

class RunStatusBar {
public:
    explicit RunStatusBar(QStatusBar* bar);

    QLabel* versionLabel() const { return version; }
    QLabel* statusLabel() const { return status; }
    QProgressBar* progressBar() const { return progress; }

    void showCollecting(const CrawlState& crawl);
    void showRun(const RunProgress& run);
    void showUpload(const UploadProgress& upload);
    // The shop's token is being exchanged or refreshed.
    void showAuthorizing();
    void showIdle();

private:
    QLabel* version;
    QLabel* status;
    QProgressBar* progress;
};

// "m:ss" or "h:mm:ss"; "--" while unknown.
QString formatDuration(std::optional<std::int64_t> seconds);

}  // namespace kopirel
