// A whole download run through kopirel-cli against marketplace-sim with a fixed answer delay:
// wall time next to the network-bound ideal (requests x delay / five workers), and the peak
// memory of the program. Each iteration is a fresh process, as a user would run it. One run
// covers 200 and 1000 items at 20 and 100 ms per answer; --benchmark_repetitions=N gives the
// spread. KOPIREL_BENCH_CLI and KOPIREL_BENCH_SIM name other builds of the two programs (to
// compare before and after a change).
//
// The ideal assumes that a request costs exactly the answer delay. On a loopback machine it
// costs more: the server's and the client's thread wake-ups, the TCP stack on both ends, all on
// the same processors. The floor measures that: the same number of requests, five plain libcurl
// loops of kept-alive GETs against the same simulator, doing nothing else. wall_per_floor is
// then what the program itself adds (process start, XML, pictures on disk, the package, the
// last items' tail). The same floor against plain_server.py, a second loopback server that shares
// no code with the simulator (floor_plain_per_ideal), shows what the machine costs by itself.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/simulator_process.h"
#include "support/test_credentials.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The program under test and the simulator: this build's, unless the environment names others.
std::string programPath(const char* variable, const char* built) {
    const char* other = std::getenv(variable);
    return other != nullptr && *other != '\0' ? other : built;
}

struct ChildResult {
    int exitCode = -1;
    long maxRssKb = 0;
    double seconds = 0;
};

ChildResult runChild(std::vector<std::string> args, const std::vector<std::string>& extraEnv,
                     const fs::path& output) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
    for (const auto& e : extraEnv) envStore.push_back(e);
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    ChildResult result;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.maxRssKb = usage.ru_maxrss;
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

const std::string kCredentials = kopirel::test::credentialsIni(kopirel::test::kSimulatorCredentials);

// A program home and desktop for the runs, with the simulator's credentials; removed at the end.
struct BenchRoot {
    fs::path root = fs::temp_directory_path() / ("kopirel-e2e-bench-" + std::to_string(getpid()));
    BenchRoot() {
        fs::create_directories(root / "home/options");
        fs::create_directories(root / "desktop");
        std::ofstream(root / "home/options/credentials.ini") << kCredentials;
    }
    ~BenchRoot() { fs::remove_all(root); }
    std::vector<std::string> env() const {
        return {"KOPIREL_HOME=" + (root / "home").string(), "XDG_DESKTOP_DIR=" + (root / "desktop").string()};
    }
};

// The list file's titles stay ASCII: the bench links no engine library.
std::string asciiTitle(std::string_view) {
    return "item";
}

// Five plain libcurl loops, `requests` kept-alive GETs of small pictures in all: seconds.
double floorSeconds(const std::string& base, long requests) {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) return 0;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> loops;
    for (int w = 0; w < 5; ++w) {
        loops.emplace_back([&base, w, count = requests / 5 + (w < requests % 5 ? 1 : 0)] {
            CURL* easy = curl_easy_init();
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(
                easy, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t n, void*) { return size * n; });
            for (long i = 0; i < count; ++i) {
                const std::string url =
                    base + "/img/taobaocdn/floor/" + std::to_string(w) + "_" + std::to_string(i) + ".jpg";
                curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
                curl_easy_perform(easy);
            }
            curl_easy_cleanup(easy);
        });
    }
    for (auto& loop : loops) loop.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void runPackage(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    const int latencyMs = static_cast<int>(state.range(1));
    const std::string cli = programPath("KOPIREL_BENCH_CLI", KOPIREL_CLI);
    const BenchRoot root;
    const fs::path options = root.root / "home/options";
    kopirel::test::SimulatorProcess market(
        programPath("KOPIREL_BENCH_SIM", MARKETPLACE_SIM),
        {"--port", "0", "--shops", "1", "--items", std::to_string(items), "--latency-ms",
         std::to_string(latencyMs), "--credentials", (options / "credentials.ini").string(),
         "--write-addresses", (options / "addresses.ini").string()});
    const std::string base = "http://127.0.0.1:" + std::to_string(market.port);
    const fs::path list = root.root / "list.txt";
    market.writeListFile(list.string(), asciiTitle);
    const fs::path out = root.root / "out.txt";
    ChildResult last;
    long requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        runChild({cli, "import", list.string()}, root.env(), out);
        const long before = market.requestCount();
        state.ResumeTiming();
        last = runChild({cli, "package"}, root.env(), out);
        state.PauseTiming();
        requests = market.requestCount() - before;
        state.SetIterationTime(last.seconds);
        state.ResumeTiming();
        if (last.exitCode != 0) state.SkipWithError("kopirel-cli package failed");
    }
    const double ideal = requests * (latencyMs / 1000.0) / 5.0;
    const double floor = floorSeconds(base, requests);
    kopirel::test::SimulatorProcess plain(PLAIN_SERVER, {std::to_string(latencyMs)});
    const double plainFloor =
        plain.port > 0 ? floorSeconds("http://127.0.0.1:" + std::to_string(plain.port), requests) : 0.0;
    state.counters["items_per_s"] = items / last.seconds;
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["ideal_s"] = ideal;
    state.counters["wall_s"] = last.seconds;
    state.counters["wall_per_ideal"] = ideal > 0 ? last.seconds / ideal : 0.0;
    state.counters["overhead_pct"] = ideal > 0 ? (last.seconds / ideal - 1.0) * 100.0 : 0.0;
    state.counters["floor_s"] = floor;
    state.counters["floor_per_ideal"] = ideal > 0 ? floor / ideal : 0.0;
    state.counters["wall_per_floor"] = floor > 0 ? last.seconds / floor : 0.0;
    state.counters["floor_plain_per_ideal"] = ideal > 0 ? plainFloor / ideal : 0.0;
    state.counters["peak_rss_MB"] = last.maxRssKb / 1024.0;
}

}  // namespace

// Items, milliseconds per answer.
BENCHMARK(runPackage)
    ->ArgNames({"items", "latency_ms"})
    ->Args({200, 20})
    ->Args({1000, 20})
    ->Args({200, 100})
    ->Args({1000, 100})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
