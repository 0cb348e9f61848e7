#include "core/home_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "text/native_path.h"

namespace kopirel {

std::filesystem::path homeLockPath(const std::filesystem::path& home) {
    return home / "list.lock";
}

namespace {

long readHolder(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    return n > 0 ? std::strtol(text, nullptr, 10) : 0;
}

}  // namespace

HomeLock::HomeLock(const std::filesystem::path& home, std::chrono::milliseconds wait)
    : FileLock(homeLockPath(home), wait) {}

std::string processName(long pid) {
    std::string name;
    if (pid <= 0 || !readFileWhole("/proc/" + std::to_string(pid) + "/comm", name)) return {};
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return name;
}

FileLock::FileLock(const std::filesystem::path& path, std::chrono::milliseconds wait) {
    const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0) {
        failure = errno;
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(file, LOCK_EX | LOCK_NB) == 0) break;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            failure = errno;
            ::close(file);
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            holderPid = readHolder(file);
            ::close(file);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    fd = file;
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
}

std::string homeLockFailureText(const std::filesystem::path& home, int error) {
    return gbkPathText(homeLockPath(home)) + "：" + std::strerror(error);
}

FileLock::~FileLock() {
    if (fd >= 0) ::close(fd);  // closing the last descriptor lets go of the flock
}

}  // namespace kopirel
