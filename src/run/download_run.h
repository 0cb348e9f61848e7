#pragma once
// The download run behind "生成数据包": five worker threads claim the listed rows in order, fetch
// each item's details (rotating through the credentials, retrying error replies with the next
// ones), build its record, fetch its pictures and append its CSV row; the worker that finishes
// last writes the package, removes the finished rows and shows the completion report. The user
// can pause, continue and stop the run.
//
// startRun, togglePause and stopRun run on the window thread. Workers never touch the display:
// every display update they cause is posted through WindowThread. Workers are held (pause) or
// ended (stop) only at safe points: before a claim, before and after each request, before each
// picture and at the row append; a held worker waits on a condition variable and never keeps the
// window thread waiting. The workers are a WorkerCrew (core/worker_crew.h).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/address_settings.h"
#include "core/app_controller.h"
#include "core/display.h"
#include "core/model.h"
#include "core/platform.h"
#include "core/settings.h"
#include "core/window_thread.h"

namespace kopirel {

struct RunProgress {
    int finished = 0;
    int total = 0;
    double itemsPerSecond = 0;
    std::optional<std::int64_t> secondsLeft;  // none until a rate is known
    bool paused = false;                      // then the figures stand as they were at the pause
};

class DownloadRun {
public:
    DownloadRun(AppModel& appModel, Settings& settingsStore, const AddressSettings& addressSettings,
                AppController& appController, Display& displayPort, Platform& hostPlatform,
                WindowThread& windowThread);
    // Ends every worker still running and waits for it (a worker in a transfer finishes it first).
    ~DownloadRun();
    DownloadRun(const DownloadRun&) = delete;
    DownloadRun& operator=(const DownloadRun&) = delete;

    // "生成数据包": the package goes to the run state's package path, or to a new file in the
    // desktop's package folder when none was chosen.
    void startRun();
    // The pause button: "暂停" holds every worker and shows "继续"; "继续" releases them.
    void togglePause();
    // "停止": asks whether to write the package of the finished items (Yes), stop without it (No)
    // or go on (Cancel).
    void stopRun();

    // True from a started run until it completed or was stopped (window thread).
    bool active() const { return current != nullptr; }
    // The package path of the current or last run (GBK).
    const std::string& lastPackagePath() const { return packagePath; }
    // Whether the last run that tried to write its package wrote it (window thread).
    bool lastPackageWritten() const { return packageWritten; }
    // The current run's progress at `now`: items finished, the rate over the time it ran (pauses
    // left out) and the time left at that rate (both front ends show these); while paused, the
    // figures of the moment it paused.
    RunProgress progress(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) const;

private:
    struct Session;

    // One row of the run on the thread of worker `workerNumber`; false when the run was stopped
    // before the row was done.
    bool workRow(Session& session, std::size_t position, int workerNumber);
    void completeRun(const std::shared_ptr<Session>& session, int worker, int row);
    // The window-thread end of a run that tried to write its package.
    void finishOnWindowThread(const std::shared_ptr<Session>& session, bool written);
    // After the package write (window thread): the package path goes back to the default, the
    // finished rows leave the list when the file was written (they stay when it was not) and the
    // completion report opens.
    void showPackageWritten(bool written);
    void retire(std::shared_ptr<Session> session);
    void reapRetired();
    std::string makeDefaultPackagePath();

    AppModel& model;
    Settings& settings;
    const AddressSettings& addresses;
    AppController& controller;
    Display& display;
    Platform& platform;
    WindowThread& window;

    // Window-thread state.
    std::shared_ptr<Session> current;
    std::vector<std::shared_ptr<Session>> retired;  // ended runs whose threads are not joined yet
    std::string packagePath;
    bool packageWritten = false;
    std::chrono::steady_clock::time_point startedAt;
    // Time spent paused does not count towards the rate; while paused the progress stands still.
    std::chrono::steady_clock::duration pausedFor{};
    std::optional<std::chrono::steady_clock::time_point> pausedSince;
    int finishedAtPause = 0;
    // Posted tasks check this so that none runs after the run object is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

}  // namespace kopirel
