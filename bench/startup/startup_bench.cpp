// How fast the desktop program starts and how light it stays: the real kopirel binary on a fresh
// home, under its own Xvfb display on the xcb platform, as a seller starts it.
//
//   window:  from the fork of the process to the map of its main window ("Kopirel V…"), seen by
//            this program as an X client of the display (no help from the program measured, so
//            any build of it can be measured the same way);
//   idle:    the proportional memory (sum of Pss in /proc/PID/smaps_rollup) of the program and
//            every process below it (the browser's helpers), kIdleWait after the window showed.
//
// And the memory after a crawl: the desktop program with a command line on its standard input
// (crawl_program.cpp) collects a shop of the loopback marketplace through its hidden browser; the
// memory of its process tree (Pss, and Rss for comparison) before the crawl, right after it, and
// kCrawlIdleWait later, when the idle program should have ended its browser process.
//
// The program measured is the one built beside this benchmark, or KOPIREL_BENCH_PROGRAM (and
// KOPIREL_BENCH_CRAWL_PROGRAM for the crawl).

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

#include "support/process_tree.h"
#include "support/simulator_process.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kWindowLimit{60};
constexpr std::chrono::seconds kIdleWait{6};
// From the end of the crawl to the idle measurement; well past the hidden browser's idle delay.
constexpr std::chrono::seconds kCrawlIdleWait{30};
constexpr std::chrono::minutes kCrawlLimit{3};

std::string programPath() {
    if (const char* chosen = std::getenv("KOPIREL_BENCH_PROGRAM")) return chosen;
    return KOPIREL_PROGRAM;
}

std::string crawlProgramPath() {
    if (const char* chosen = std::getenv("KOPIREL_BENCH_CRAWL_PROGRAM")) return chosen;
    return KOPIREL_CRAWL_PROGRAM;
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

// One field of /proc/PID/smaps_rollup ("Pss:", "Rss:") in kB; 0 when the process is gone.
long rollupKb(pid_t pid, const std::string& field) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = 0;
    while (rollup >> key) {
        if (key == field) {
            rollup >> value;
            return value;
        }
        rollup.ignore(1 << 20, '\n');
    }
    return 0;
}

// The memory of a process and every process below it.
struct TreeMemory {
    double pssMegabytes = 0;
    double rssMegabytes = 0;
    double writtenMegabytes = 0;
    int processes = 0;
};

TreeMemory treeMemory(pid_t top) {
    TreeMemory memory;
    long pss = 0;
    long rss = 0;
    long own = 0;
    const std::vector<pid_t> tree = kopirel::test::processTree(top);
    for (pid_t member : tree) {
        pss += rollupKb(member, "Pss:");
        rss += rollupKb(member, "Rss:");
        own += rollupKb(member, "Private_Dirty:");
    }
    memory.writtenMegabytes = static_cast<double>(own) / 1024.0;
    memory.pssMegabytes = static_cast<double>(pss) / 1024.0;
    memory.rssMegabytes = static_cast<double>(rss) / 1024.0;
    memory.processes = static_cast<int>(tree.size());
    return memory;
}

// A program started on a fresh home under the benchmark's display, as a seller starts it; with
// `commands`, its standard input and output are pipes to this program. Ended (with every process
// below it) and its folder removed with this object.
class ProgramRun {
public:
    ProgramRun(const std::string& program, bool commands) {
        char pattern[] = "/tmp/kopirel-start-bench-XXXXXX";
        if (!::mkdtemp(pattern)) {
            error = "no temporary folder";
            return;
        }
        root = pattern;
        std::filesystem::create_directories(root / "home" / "options");
        std::filesystem::create_directories(root / "run");
        std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
        std::ofstream(root / "home" / "options" / "credentials.ini")
            << "[credentials]\n20150616=d3m0s3cr3t0000000000000000000001\n"
               "20150617=d3m0s3cr3t0000000000000000000002\n";
        int toChild[2] = {-1, -1};
        int fromChild[2] = {-1, -1};
        if (commands && (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)) {
            error = "no pipe";
            return;
        }
        begun = Clock::now();
        pid = ::fork();
        if (pid == 0) {
            ::setenv("KOPIREL_HOME", (root / "home").c_str(), 1);
            ::setenv("HOME", root.c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
            ::setenv("XDG_DESKTOP_DIR", root.c_str(), 1);
            ::setenv("DISPLAY", display->name.c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            const int quiet = ::open("/dev/null", O_WRONLY);
            if (commands) {
                ::dup2(toChild[0], 0);
                ::dup2(fromChild[1], 1);
                for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) ::close(fd);
            } else {
                ::dup2(quiet, 1);
            }
            ::dup2(quiet, 2);
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (commands) {
            ::close(toChild[0]);
            ::close(fromChild[1]);
            input = toChild[1];
            output = fromChild[0];
        }
    }
    ~ProgramRun() {
        if (input >= 0) ::close(input);
        if (output >= 0) ::close(output);
        if (pid > 0) {
            const std::vector<pid_t> tree = kopirel::test::processTree(pid);
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
            for (pid_t member : tree) {
                if (member != pid) ::kill(member, SIGKILL);
            }
        }
        std::error_code ignored;
        if (!root.empty()) std::filesystem::remove_all(root, ignored);
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool send(const std::string& line) {
        const std::string text = line + "\n";
        return ::write(input, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // The next line the program writes; "" when none comes before `until`.
    std::string readLine(Clock::time_point until) {
        std::string line;
        char c = 0;
        while (Clock::now() < until) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(output, &readable);
            timeval wait{0, 200000};
            if (::select(output + 1, &readable, nullptr, nullptr, &wait) <= 0) continue;
            if (::read(output, &c, 1) != 1) return {};
            if (c == '\n') return line;
            line += c;
        }
        return {};
    }

    pid_t pid = -1;
    Clock::time_point begun;
    std::string error;

private:
    std::filesystem::path root;
    int input = -1;
    int output = -1;
};

struct Start {
    double windowSeconds = 0;
    TreeMemory idle;
    std::string error;
};

Start startOnce() {
    Start result;
    const std::string program = programPath();
    ProgramRun run(program, false);
    if (!run.error.empty()) {
        result.error = run.error;
        return result;
    }
    if (display->waitForMap("Kopirel V", run.begun + kWindowLimit)) {
        result.windowSeconds = std::chrono::duration<double>(Clock::now() - run.begun).count();
        std::this_thread::sleep_for(kIdleWait);
        result.idle = treeMemory(run.pid);
    } else {
        result.error = "the main window of " + program + " did not show";
    }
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
        state.counters["idle_MB"] = start.idle.pssMegabytes;
        state.counters["processes"] = start.idle.processes;
    }
}
// One start per iteration; the repetitions give the median on a shared, loaded machine.
BENCHMARK(BM_ProgramStart)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

struct Crawl {
    TreeMemory before;
    TreeMemory after;
    TreeMemory idle;
    double crawlSeconds = 0;
    std::string error;
};

// A shop of three listing pages, collected once by the started program.
Crawl crawlOnce() {
    Crawl result;
    kopirel::test::SimulatorProcess shop(
        KOPIREL_MARKETPLACE_SIM, {"--port", "0", "--shops", "1", "--items", "60", "--page-size", "20"});
    if (shop.port <= 0) {
        result.error = "the loopback marketplace did not start";
        return result;
    }
    const std::string program = crawlProgramPath();
    ProgramRun run(program, true);
    if (!run.error.empty()) {
        result.error = run.error;
        return result;
    }
    if (!display->waitForMap("Kopirel V", run.begun + kWindowLimit)) {
        result.error = "the main window of " + program + " did not show";
        return result;
    }
    std::this_thread::sleep_for(kIdleWait);
    result.before = treeMemory(run.pid);
    const Clock::time_point crawlBegun = Clock::now();
    if (!run.send("crawl http://127.0.0.1:" + std::to_string(shop.port) + "/")) {
        result.error = "the crawl could not be asked for";
        return result;
    }
    const std::string answer = run.readLine(crawlBegun + kCrawlLimit);
    if (answer != "crawled 60") {
        result.error = "the crawl did not give the shop's 60 items: \"" + answer + "\"";
        return result;
    }
    result.crawlSeconds = std::chrono::duration<double>(Clock::now() - crawlBegun).count();
    result.after = treeMemory(run.pid);
    std::this_thread::sleep_for(kCrawlIdleWait);
    result.idle = treeMemory(run.pid);
    return result;
}

void BM_MemoryAfterCrawl(benchmark::State& state) {
    if (!display || !display->ready) {
        state.SkipWithError("no Xvfb display");
        return;
    }
    for (auto _ : state) {
        const Crawl crawl = crawlOnce();
        if (!crawl.error.empty()) {
            state.SkipWithError(crawl.error.c_str());
            return;
        }
        state.SetIterationTime(crawl.crawlSeconds);
        state.counters["before_MB"] = crawl.before.pssMegabytes;
        state.counters["after_MB"] = crawl.after.pssMegabytes;
        state.counters["idle_MB"] = crawl.idle.pssMegabytes;
        state.counters["idle_rss_MB"] = crawl.idle.rssMegabytes;
        state.counters["before_written_MB"] = crawl.before.writtenMegabytes;
        state.counters["after_written_MB"] = crawl.after.writtenMegabytes;
        state.counters["idle_written_MB"] = crawl.idle.writtenMegabytes;
        state.counters["after_processes"] = crawl.after.processes;
        state.counters["idle_processes"] = crawl.idle.processes;
    }
}
// One crawl per iteration, its time the iteration's; three repetitions give the median.
BENCHMARK(BM_MemoryAfterCrawl)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Display server;
    display = &server;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
