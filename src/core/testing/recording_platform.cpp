#include "core/testing/recording_platform.h"

#include <cstdlib>
#include <system_error>

#include "core/program_home.h"
#include "text/native_path.h"

namespace kopirel {

namespace {

std::filesystem::path makeTemporaryRoot() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "kopirel-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return std::filesystem::path(pattern);
}

}  // namespace

RecordingPlatform::RecordingPlatform() : RecordingPlatform("home", "desktop") {}

RecordingPlatform::RecordingPlatform(const std::string& homeName, const std::string& desktopName)
    : rootFolder(makeTemporaryRoot()),
      desktop(rootFolder / nativePath(desktopName)),
      home(rootFolder / nativePath(homeName)) {
    std::error_code ec;
    std::filesystem::create_directories(desktop, ec);
    std::filesystem::create_directories(home, ec);
}

RecordingPlatform::~RecordingPlatform() {
    if (rootFolder.empty()) return;
    std::error_code ec;
    // Files a test made unreadable must not keep the folder from being removed.
    std::filesystem::permissions(rootFolder, std::filesystem::perms::owner_all, ec);
    for (auto it = std::filesystem::recursive_directory_iterator(rootFolder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(rootFolder, ec);
}

void RecordingPlatform::writeOptionsFile(const std::string& fileName, const std::string& bytes) const {
    const std::filesystem::path folder = optionsFolder(home);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    writeFileWhole(folder / fileName, bytes);
}

std::vector<std::string> RecordingPlatform::shellOpens() const {
    std::lock_guard lock(mutex);
    return opens;
}

std::vector<std::string> RecordingPlatform::clipboardTexts() const {
    std::lock_guard lock(mutex);
    return clipboard;
}

std::optional<int> RecordingPlatform::trimTimerInterval() const {
    std::lock_guard lock(mutex);
    return trimInterval;
}

bool RecordingPlatform::affinityRestricted() const {
    std::lock_guard lock(mutex);
    return affinity;
}

std::optional<int> RecordingPlatform::exitCode() const {
    std::lock_guard lock(mutex);
    return exitWith;
}

void RecordingPlatform::setShellOpenResult(bool result) {
    std::lock_guard lock(mutex);
    shellResult = result;
}

bool RecordingPlatform::shellOpen(const std::string& target) {
    if (!isShellOpenTarget(target)) return false;
    std::lock_guard lock(mutex);
    opens.push_back(target);
    return shellResult;
}

void RecordingPlatform::setClipboardText(const std::string& text) {
    std::lock_guard lock(mutex);
    clipboard.push_back(text);
}

void RecordingPlatform::startWorkingSetTrimTimer(int intervalMilliseconds) {
    std::lock_guard lock(mutex);
    trimInterval = intervalMilliseconds;
}

void RecordingPlatform::restrictToFirstProcessor() {
    std::lock_guard lock(mutex);
    affinity = true;
}

void RecordingPlatform::exitProcess(int code) {
    std::lock_guard lock(mutex);
    if (!exitWith) exitWith = code;
}

}  // namespace kopirel
