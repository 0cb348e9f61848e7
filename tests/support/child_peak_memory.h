#pragma once
// The peak memory of a piece of work run in a child process of its own: this program again
// (/proc/self/exe) with the given arguments, so the measured peak is the work's and not what the
// benchmark's own process held before.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace kopirel::test {

// Runs this program with `arguments` and returns the child's peak resident set in MiB; 0 when it
// could not run or did not exit with 0.
inline double childPeakMiB(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{"/proc/self/exe"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[0], const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    if (child < 0) return 0;
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

}  // namespace kopirel::test
