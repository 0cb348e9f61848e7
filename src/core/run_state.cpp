#include "core/run_state.h"

#include "core/package_path.h"
#include "text/gbk.h"

namespace kopirel {

void RunState::reset(int totalItems) {
    itemsFinished = 0;
    std::lock_guard lock(runLock);
    total = totalItems;
    claimed = 0;
    finished = 0;
    successes = 0;
    failures = 0;
    body.clear();
    appendsOpen = true;
}

int RunState::successCount() const {
    std::lock_guard lock(runLock);
    return successes;
}

int RunState::failureCount() const {
    std::lock_guard lock(runLock);
    return failures;
}

std::optional<std::size_t> RunState::claimNextRow() {
    const int n = claimed.fetch_add(1) + 1;
    if (n > total.load()) return std::nullopt;
    return static_cast<std::size_t>(n - 1);
}

bool RunState::markWorkerFinished() {
    return finished.fetch_add(1) + 1 == kWorkerCount;
}

bool RunState::appendRowAndCountSuccess(std::string_view csvRow) {
    std::lock_guard lock(runLock);
    if (!appendsOpen) return false;
    body.append(csvRow);
    ++successes;
    return true;
}

void RunState::closeAppends() {
    std::lock_guard lock(runLock);
    appendsOpen = false;
}

bool RunState::appendsClosed() const {
    std::lock_guard lock(runLock);
    return !appendsOpen;
}

void RunState::setFailureCountFromCounters() {
    std::lock_guard lock(runLock);
    failures = total.load() - successes;
}

std::string RunState::packageBody() const {
    std::lock_guard lock(runLock);
    return body;
}

void RunState::updatePackageBody(const std::function<void(std::string&)>& edit) {
    std::lock_guard lock(runLock);
    edit(body);
}

void RunState::setPackagePath(std::string_view packagePath) {
    std::lock_guard lock(pathLock);
    path = packagePath;
    // Going back to the default keeps the last run's folder and name (its report opens that
    // folder); the next run derives them anew.
    if (packagePath.empty()) return;
    std::string newFolder = packageFolderFromPath(packagePath);
    std::string newName = packageNameFromPath(packagePath);
    folder = std::move(newFolder);
    name = std::move(newName);
}

std::string RunState::packagePath() const {
    std::lock_guard lock(pathLock);
    return path;
}

std::string RunState::packageFolder() const {
    std::lock_guard lock(pathLock);
    return folder;
}

std::string RunState::packageName() const {
    std::lock_guard lock(pathLock);
    return name;
}

}  // namespace kopirel
