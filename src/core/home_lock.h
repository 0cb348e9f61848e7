#pragma once
// The lock that lets one program at a time change the item list kept in a home: an exclusive
// flock on home/"list.lock", which also records the holder's process id. The kernel lets go of it
// when the holder ends in any way, so a killed program never leaves the home locked.

#include <chrono>
#include <filesystem>

namespace kopirel {

class HomeLock {
public:
    // Waits up to `wait` for the lock; check held() afterwards.
    HomeLock(const std::filesystem::path& home, std::chrono::milliseconds wait);
    ~HomeLock();
    HomeLock(const HomeLock&) = delete;
    HomeLock& operator=(const HomeLock&) = delete;

    bool held() const { return fd >= 0; }
    // The process id the holder wrote into the lock file (0 when unknown); meaningful when the
    // lock was not taken.
    long holder() const { return holderPid; }

private:
    int fd = -1;
    long holderPid = 0;
};

// home/"list.lock".
std::filesystem::path homeLockPath(const std::filesystem::path& home);

}  // namespace kopirel
