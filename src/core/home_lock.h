#pragma once
// The lock that lets one program at a time change the item list kept in a home: an exclusive
// flock on home/"list.lock", which also records the holder's process id. The kernel lets go of it
// when the holder ends in any way, so a killed program never leaves the home locked.

#include <chrono>
#include <filesystem>
#include <string>

namespace kopirel {

class HomeLock {
public:
    // Waits up to `wait` for the lock; check held() afterwards.
    HomeLock(const std::filesystem::path& home, std::chrono::milliseconds wait);
    ~HomeLock();
    HomeLock(const HomeLock&) = delete;
    HomeLock& operator=(const HomeLock&) = delete;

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

// The lock's path and the cause of `error` (a HomeLock's error()) for a message, in GBK, e.g.
// "/home/u/.local/share/kopirel/list.lock：Permission denied".
std::string homeLockFailureText(const std::filesystem::path& home, int error);

// home/"list.lock".
std::filesystem::path homeLockPath(const std::filesystem::path& home);

}  // namespace kopirel
