#include "core/process_services.h"

#include <malloc.h>
#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace kopirel {

void trimWorkingSet() {
    ::malloc_trim(0);
}

bool restrictProcessToFirstProcessor() {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    // The mask belongs to each thread: set it on the calling thread (which later threads inherit)
    // and on every thread that already runs.
    bool ok = ::sched_setaffinity(0, sizeof(set), &set) == 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        const std::string name = entry.path().filename().string();
        const long tid = std::strtol(name.c_str(), nullptr, 10);
        if (tid > 0) ::sched_setaffinity(static_cast<pid_t>(tid), sizeof(set), &set);
    }
    return ok;
}

}  // namespace kopirel
