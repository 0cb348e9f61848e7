#pragma once
// What the item steps of a download worker read and report to besides the item's reply.

#include <functional>
#include <string>

#include "core/model.h"
#include "core/settings.h"

namespace kopirel {

// Built by the worker for its run. The settings are read live, at the step that uses them, so a
// change made on the settings page during the run applies to the next read.
struct DownloadContext {
    const Settings& settings;
    OperationLog& log;
    int totalItems = 0;         // the total shown in progress lines
    std::string pictureFolder;  // packageFolder + packageName: where the pictures of the run go
    // A safe point of the run before every picture: holds a paused worker and answers false once
    // the run was stopped, which ends the item's pictures early. None: always go on.
    std::function<bool()> proceed = {};
};

// The context of the run held in `run`: its total and its picture folder.
inline DownloadContext makeDownloadContext(const Settings& settings, OperationLog& log, const RunState& run) {
    return DownloadContext{settings, log, run.totalItems(), run.packageFolder() + run.packageName()};
}

}  // namespace kopirel
