#include "core/run_state.h"

#include "core/package_path.h"
#include "text/gbk.h"
#include "text/native_path.h"

namespace kopirel {

void RunState::reset(int totalItems) {
    itemsFinished = 0;
    std::lock_guard lock(runLock);
    total = totalItems;
    successes = 0;
    failures = 0;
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

void RunState::closeAppends() {
    std::lock_guard lock(runLock);
    appendsOpen = false;
}

bool RunState::appendsClosed() const {
    std::lock_guard lock(runLock);
    return !appendsOpen;
}

// Rows that no worker claimed count as failures too: 10 rows with 7 successes give 3.
void RunState::setFailureCountFromCounters() {
    std::lock_guard lock(runLock);
    failures = total.load() - successes;
}

bool RunState::openPackageBody(const std::filesystem::path& packageFile) {
    auto file = std::make_shared<FileWriter>(packageFile);
    // Returning here leaves an earlier body in place.
    if (!file->good()) return false;
    std::lock_guard lock(runLock);
    body = std::move(file);
    return true;
}

bool RunState::appendRowAndCountSuccess(std::string_view csvRow) {
    std::lock_guard lock(runLock);
    if (!appendsOpen || !body || !body->append(csvRow)) return false;
    ++successes;
    return true;
}

bool RunState::readPackageBody(const std::function<bool(std::string_view row)>& row) const {
    std::shared_ptr<FileWriter> file;
    {
        std::lock_guard lock(runLock);
        // The copied pointer keeps the writer alive if dropPackageBody runs during the read, and
        // the lock is not held while the callback runs.
        file = body;
    }
    if (!file || !file->good()) return false;
    return readFileLines(file->temporaryPath(), row);
}

bool RunState::updatePackageBody(const std::function<void(std::string& row)>& edit) {
    std::shared_ptr<FileWriter> file;
    {
        std::lock_guard lock(runLock);
        file = body;
    }
    if (!file || !file->good()) return false;
    // The rewritten rows go to a second temporary file, which then takes the body's place.
    auto edited = std::make_shared<FileWriter>(file->targetPath());
    std::string copy;
    const bool ok = edited->good() && readFileLines(file->temporaryPath(), [&](std::string_view row) {
                        copy.assign(row);
                        edit(copy);
                        return edited->append(copy);
                    });
    std::lock_guard lock(runLock);
    // The swap would lose a row appended to the old body after the read, hence the rule that no
    // worker appends any more.
    body = ok ? std::move(edited) : nullptr;
    return ok;
}

void RunState::dropPackageBody() {
    std::lock_guard lock(runLock);
    body.reset();
}

void RunState::setPackagePath(std::string_view packagePath) {
    std::lock_guard lock(pathLock);
    path = packagePath;
    // Going back to the default keeps the last run's folder and name (its report opens that
    // folder); the next run derives them anew.
    if (packagePath.empty()) return;
    // Both are derived before either is stored, so an exception here leaves the old folder and
    // name together.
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

void RunState::allowPackageOverwrite(std::string packagePath) {
    std::lock_guard lock(pathLock);
    overwriteAllowed = std::move(packagePath);
}

bool RunState::takePackageOverwrite(std::string_view packagePath) {
    std::lock_guard lock(pathLock);
    // The cleared state is the empty string, so an empty path must not match it. The agreement is
    // used up even when the path differs.
    const bool allowed = !packagePath.empty() && overwriteAllowed == packagePath;
    overwriteAllowed.clear();
    return allowed;
}

}  // namespace kopirel
