#include "app/system_platform.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include "core/process_services.h"
#include "core/program_home.h"
#include "text/gbk.h"
#include "text/native_path.h"

extern char** environ;

namespace kopirel {
namespace fs = std::filesystem;

fs::path xdgDesktopDirectory() {
    if (const char* dir = std::getenv("XDG_DESKTOP_DIR"); dir && *dir) return fs::path(dir);
    const char* homeEnv = std::getenv("HOME");
    const fs::path home = homeEnv && *homeEnv ? fs::path(homeEnv) : fs::current_path();
    const char* configEnv = std::getenv("XDG_CONFIG_HOME");
    const fs::path config = configEnv && *configEnv ? fs::path(configEnv) : home / ".config";
    // user-dirs.dirs holds lines like XDG_DESKTOP_DIR="$HOME/Desktop".
    std::ifstream dirs(config / "user-dirs.dirs");
    std::string line;
    while (std::getline(dirs, line)) {
        const std::string key = "XDG_DESKTOP_DIR=\"";
        if (line.rfind(key, 0) != 0 || line.back() != '"') continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.rfind("$HOME", 0) == 0) return home / value.substr(value.size() > 5 ? 6 : 5);
        if (!value.empty() && value.front() == '/') return fs::path(value);
    }
    return home / "Desktop";
}

SystemPlatform::SystemPlatform(std::function<void(const std::string&)> copyToClipboard)
    : clipboard(std::move(copyToClipboard)) {}

SystemPlatform::~SystemPlatform() {
    {
        std::lock_guard lock(timerMutex);
        timerStop = true;
    }
    timerWake.notify_all();
    if (timer.joinable()) timer.join();
}

fs::path SystemPlatform::desktopDirectory() const {
    return xdgDesktopDirectory();
}

fs::path SystemPlatform::programHome() const {
    return findProgramHome();
}

bool SystemPlatform::shellOpen(const std::string& target) {
    if (!isShellOpenTarget(target)) return false;
    // A file path goes to the opener as a native (UTF-8) path, an address as it is: one argument
    // of xdg-open, never a shell command line, and never an option (it starts with "/" or "http").
    const bool address =
        startsWithIgnoreAsciiCase(target, "http://") || startsWithIgnoreAsciiCase(target, "https://");
    const std::string argument = address ? target : nativePath(target).string();
    char program[] = "xdg-open";
    std::string argumentCopy = argument;
    char* argv[] = {program, argumentCopy.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void SystemPlatform::setClipboardText(const std::string& text) {
    if (clipboard) clipboard(text);
}

void SystemPlatform::startWorkingSetTrimTimer(int intervalMilliseconds) {
    if (timer.joinable() || intervalMilliseconds <= 0) return;
    try {
        timer = std::thread([this, intervalMilliseconds] {
            std::unique_lock lock(timerMutex);
            while (!timerWake.wait_for(lock, std::chrono::milliseconds(intervalMilliseconds),
                                       [this] { return timerStop; })) {
                trimWorkingSet();
            }
        });
    } catch (const std::system_error&) {
        // The trim only gives memory back sooner: without its thread the process runs on as is.
    }
}

void SystemPlatform::restrictToFirstProcessor() {
    restrictProcessToFirstProcessor();
}

void SystemPlatform::exitProcess(int exitCode) {
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

}  // namespace kopirel
