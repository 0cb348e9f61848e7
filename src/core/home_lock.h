#pragma once
// The lock that lets one program at a time change the item list kept in a home: an exclusive
// flock on home/"list.lock", which also records the holder's process id. The kernel lets go of it
// when the holder ends in any way, so a killed program never leaves the home locked.

#include <chrono>
#include <filesystem>
#include <string>

namespace kopirel {

// An exclusive flock on a file that records the holder's process id; the home's lock and the
// lock beside a package being uploaded are both one.
class FileLock {
public:
    // Waits up to `wait` for the lock on `path` (created when missing); check held() afterwards.
    FileLock(const std::filesystem::path& path, std::chrono::milliseconds wait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return fd >= 0; }
    // True when the lock was not taken because another process holds it.
    bool busy() const { return !held() && failure == 0; }
    // The error (errno) that kept the lock file from being opened or locked at all (a lock file of
    // another owner, a read-only home, a folder in its place); 0 when the lock was taken or busy.
    int error() const { return failure; }
    // The process id the holder wrote into the lock file (0 when unknown); meaningful when the
    // lock was not taken.
    long holder() const { return holderPid; }

private:
    int fd = -1;
    int failure = 0;
    long holderPid = 0;
};

class HomeLock : public FileLock {
public:
    // Waits up to `wait` for the lock; check held() afterwards.
    HomeLock(const std::filesystem::path& home, std::chrono::milliseconds wait);
};

// The name of the program running as process `pid` ("kopirel-cli"), "" when unknown.
std::string processName(long pid);

// The lock's path and the cause of `error` (a HomeLock's error()) for a message, in GBK, e.g.
// "/home/u/.local/share/kopirel/list.lock：Permission denied".
std::string homeLockFailureText(const std::filesystem::path& home, int error);

// home/"list.lock".
std::filesystem::path homeLockPath(const std::filesystem::path& home);

}  // namespace kopirel
