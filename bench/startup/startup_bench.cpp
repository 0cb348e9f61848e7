// How fast the desktop program starts and how light it stays: the real kopirel binary on a fresh
// home, under its own Xvfb display on the xcb platform, as a seller starts it.
//
//   window:  from the fork of the process to the map of its main window ("Kopirel V…"), seen by
//            this program as an X client of the display (no help from the program measured, so
//            any build of it can be measured the same way);
//   idle:    the proportional memory (sum of Pss in /proc/PID/smaps_rollup) of the program and
//            every process below it (the browser's helpers), kIdleWait after the window showed.
//
// The program measured is the one built beside this benchmark, or KOPIREL_BENCH_PROGRAM.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kWindowLimit{60};
constexpr std::chrono::seconds kIdleWait{6};

std::string programPath() {
    if (const char* chosen = std::getenv("KOPIREL_BENCH_PROGRAM")) return chosen;
    return KOPIREL_PROGRAM;
}

// An Xvfb server of our own on a free display, ended with the benchmark.
class Display {
public:
    Display() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        server = ::fork();
        if (server == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
                     "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) return;
        name = ":" + number;
        connection = xcb_connect(name.c_str(), nullptr);
        if (xcb_connection_has_error(connection)) return;
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
        ready = true;
    }
    ~Display() {
        if (connection) xcb_disconnect(connection);
        if (server > 0) {
            ::kill(server, SIGTERM);
            ::waitpid(server, nullptr, 0);
        }
    }

    // Waits for a top-level window whose name starts with `title` to be mapped; false at `until`.
    bool waitForMap(const std::string& title, Clock::time_point until) {
        const int fd = xcb_get_file_descriptor(connection);
        while (Clock::now() < until) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
                const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
                std::free(event);
                if (mapped && windowName(window).rfind(title, 0) == 0) return true;
            }
            if (xcb_connection_has_error(connection)) return false;
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(fd, &readable);
            timeval wait{0, 20000};
            ::select(fd + 1, &readable, nullptr, nullptr, &wait);
        }
        return false;
    }

    bool ready = false;
    std::string name;

private:
    std::string windowName(xcb_window_t window) {
        for (const char* property : {"_NET_WM_NAME", "WM_NAME"}) {
            xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 1, std::strlen(property), property), nullptr);
            if (!atom) continue;
            const xcb_atom_t id = atom->atom;
            std::free(atom);
            if (id == XCB_NONE) continue;
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, window, id, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                nullptr);
            if (!reply) continue;
            std::string text(static_cast<const char*>(xcb_get_property_value(reply)),
                             static_cast<std::size_t>(xcb_get_property_value_length(reply)));
            std::free(reply);
            if (!text.empty()) return text;
        }
        return {};
    }

    pid_t server = -1;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
};

Display* display = nullptr;

// The process and every process below it, from the parent links in /proc.
std::vector<pid_t> processTree(pid_t top) {
    std::multimap<pid_t, pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state;
        pid_t parent;
        if (rest >> state >> parent) children.emplace(parent, std::stoi(name));
    }
    std::vector<pid_t> tree{top};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        auto [first, last] = children.equal_range(tree[i]);
        for (auto it = first; it != last; ++it) tree.push_back(it->second);
    }
    return tree;
}

// Pss of one process in kB; 0 when it is gone.
long pssKb(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = 0;
    while (rollup >> key) {
        if (key == "Pss:") {
            rollup >> value;
            return value;
        }
        rollup.ignore(1 << 20, '\n');
    }
    return 0;
}

struct Start {
    double windowSeconds = 0;
    double idleMegabytes = 0;
    int processes = 0;
    std::string error;
};

Start startOnce() {
    Start result;
    char pattern[] = "/tmp/kopirel-start-bench-XXXXXX";
    if (!::mkdtemp(pattern)) {
        result.error = "no temporary folder";
        return result;
    }
    const std::filesystem::path root = pattern;
    std::filesystem::create_directories(root / "home" / "options");
    std::filesystem::create_directories(root / "run");
    std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
    std::ofstream(root / "home" / "options" / "credentials.ini")
        << "[credentials]\n20150616=d3m0s3cr3t0000000000000000000001\n"
           "20150617=d3m0s3cr3t0000000000000000000002\n";

    const std::string program = programPath();
    const Clock::time_point begun = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("KOPIREL_HOME", (root / "home").c_str(), 1);
        ::setenv("HOME", root.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        ::setenv("XDG_DESKTOP_DIR", root.c_str(), 1);
        ::setenv("DISPLAY", display->name.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (display->waitForMap("Kopirel V", begun + kWindowLimit)) {
        result.windowSeconds = std::chrono::duration<double>(Clock::now() - begun).count();
        std::this_thread::sleep_for(kIdleWait);
        long total = 0;
        const std::vector<pid_t> tree = processTree(pid);
        for (pid_t member : tree) total += pssKb(member);
        result.idleMegabytes = static_cast<double>(total) / 1024.0;
        result.processes = static_cast<int>(tree.size());
    } else {
        result.error = "the main window of " + program + " did not show";
    }
    const std::vector<pid_t> tree = processTree(pid);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    for (pid_t member : tree) {
        if (member != pid) ::kill(member, SIGKILL);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return result;
}

void BM_ProgramStart(benchmark::State& state) {
    if (!display || !display->ready) {
        state.SkipWithError("no Xvfb display");
        return;
    }
    for (auto _ : state) {
        const Start start = startOnce();
        if (!start.error.empty()) {
            state.SkipWithError(start.error.c_str());
            return;
        }
        state.SetIterationTime(start.windowSeconds);
        state.counters["idle_MB"] = start.idleMegabytes;
        state.counters["processes"] = start.processes;
    }
}
// One start per iteration; the repetitions give the median on a shared, loaded machine.
BENCHMARK(BM_ProgramStart)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Display server;
    display = &server;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
