// The upload of 200 items to the simulator's shop with 20 ms per answer. The five workers bound
// the run by the network: the ideal wall time is requests x 20 ms / 5, and the counters give that
// ideal, the measured wall time and their ratio (goal: at most 1.05).
//
// KOPIREL_BENCH_REQUEST_LOG=FILE has the simulator write its request log (--request-log) there, to
// see where a run's time goes: per client port, the gap between an answer and the next request
// is the client's own time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "upload_rig.h"

namespace kopirel {
namespace {

constexpr int kItems = 200;
constexpr double kAnswerMs = 20.0;

void BM_Upload200Items(benchmark::State& state) {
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
        const auto written = test::writeTestPackage(rig->packages, "bench", kItems, 5);
        const long before = rig->sim.requestCount();
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        const UploadReport report = rig->upload(written.path);
        const double wallMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        const long requests = rig->sim.requestCount() - before;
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
BENCHMARK(BM_Upload200Items)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kopirel

BENCHMARK_MAIN();
