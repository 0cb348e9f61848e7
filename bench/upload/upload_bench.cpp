// The upload of 200 and of 1000 items to the simulator's shop with 20 ms per answer. The five
// workers bound the run by the network: the ideal wall time is requests x 20 ms / 5, and the
// counters give that ideal, the measured wall time and their ratio (goal: at most 1.05), and the
// bytes the upload wrote to disk (the journal, committed durably after every step; from
// /proc/self/io, so the simulator's own writes do not count).
//
// KOPIREL_BENCH_REQUEST_LOG=FILE has the simulator write its request log (--request-log) there, to
// see where a run's time goes: per client port, the gap between an answer and the next request
// is the client's own time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "upload_rig.h"

namespace kopirel {
namespace {

constexpr double kAnswerMs = 20.0;

// Bytes this process has caused to be written to storage so far.
double writtenBytes() {
    std::ifstream io("/proc/self/io");
    std::string name;
    double value = 0;
    while (io >> name >> value) {
        if (name == "write_bytes:") return value;
    }
    return 0;
}

void BM_UploadItems(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> flags{"--latency-ms", "20"};
        if (const char* log = std::getenv("KOPIREL_BENCH_REQUEST_LOG")) {
            flags.push_back("--request-log");
            flags.push_back(log);
        }
        auto rig = std::make_unique<test::ShopRig>(flags, "kopirel-upload-bench");
        if (!rig->authorize(rig->login("bench")).ok) {
            state.SkipWithError("authorisation failed");
            return;
        }
        const auto written = test::writeTestPackage(rig->packages, "bench", items, PackageLayout::V5x);
        const long before = rig->sim.requestCount();
        ::sync();
        const double bytesBefore = writtenBytes();
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        const UploadReport report = rig->upload(written.path);
        const double wallMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        const long requests = rig->sim.requestCount() - before;
        state.counters["disk_mb"] = (writtenBytes() - bytesBefore) / 1e6;
        const double idealMs = static_cast<double>(requests) * kAnswerMs / kWorkerCount;
        state.counters["uploaded"] = report.uploaded;
        state.counters["requests"] = static_cast<double>(requests);
        state.counters["wall_ms"] = wallMs;
        state.counters["ideal_ms"] = idealMs;
        state.counters["ratio"] = wallMs / idealMs;
        rig.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UploadItems)->Arg(200)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UploadItems)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kopirel

BENCHMARK_MAIN();
