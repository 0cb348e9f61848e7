// The download run against the loopback marketplace.
//
// BM_Run200Items: 200 items with 3 main pictures each, every answer of the gateway and the
// picture host held back 20 ms. The run is network-bound: its ideal wall time is
// requests x 20 ms / 5 workers; the counters give that ideal and the overhead above it.
//
// BM_PeakMemory1000Items: a 1000-item run (3 pictures each, no delay) in a child process; the
// counters give the child's peak resident set and that of a child that only sets up the same
// fixture without running.
//
// BM_PeakMemoryLargeReplies: ten items whose gateway replies are 60 MB each (a description of
// plain text with a link in it, so the description-link step runs), in a child process like the
// above: the peak resident set of the run and of the fixture alone. The fixture holds the ten
// replies (600 MB) in its in-process marketplace.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "run/run_rig.h"  // tests/run/run_rig.h
#include "support/child_peak_memory.h"

namespace {

using kopirel::test::RunRig;

constexpr int kAnswerDelayMs = 20;

void BM_Run200Items(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<RunRig>();
        for (int i = 1; i <= 200; ++i) rig->addItem(i, 3);
        rig->settings.setDescLinkPolicy(kopirel::LinkPolicy::Leave);
        rig->market.setAnswerDelay(std::chrono::milliseconds(kAnswerDelayMs));
        rig->market.server().clearRequests();
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        rig->runToEnd(std::chrono::minutes(5));
        const double wallMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        const double requests = static_cast<double>(rig->market.server().requestCount());
        const double idealMs = requests * kAnswerDelayMs / kopirel::kWorkerCount;
        state.counters["requests"] = requests;
        state.counters["succeeded"] = rig->model.run.successCount();
        state.counters["wall_ms"] = wallMs;
        state.counters["ideal_ms"] = idealMs;
        state.counters["overhead_pct"] = (wallMs - idealMs) / idealMs * 100.0;
        rig.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Run200Items)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr const char* kChildFlag = "--kopirel-run-child";

// The two child runs; each is a fresh process (exec, not a bare fork: the parent's request
// threads would be missing in a forked copy).
constexpr int kLargeItems = 10;
constexpr std::size_t kLargeReplyBytes = 60u << 20;

// Lists `kLargeItems` items whose replies are kLargeReplyBytes long.
void addLargeItems(RunRig& rig) {
    const std::string link = "&lt;a href=&quot;http://other.shop/&quot;&gt;shop&lt;/a&gt;";
    for (int i = 1; i <= kLargeItems; ++i) {
        const std::string id = RunRig::idOf(i);
        std::string reply = kopirel::test::itemReply("Item " + std::to_string(i), {}, link);
        const std::size_t at = reply.find("</desc>");
        reply.insert(at, kLargeReplyBytes - reply.size(), 'x');
        rig.market.setItemReply(id, std::move(reply));
        rig.model.items.append("Item " + std::to_string(i), "9.90", "http://item.test/item.htm?id=" + id, id);
    }
}

int childMain(const std::string& mode) {
    RunRig rig;
    if (mode.starts_with("large")) {
        addLargeItems(rig);
        if (mode == "large-baseline") return 0;
        return rig.runToEnd(std::chrono::minutes(10)) && rig.model.run.successCount() == kLargeItems ? 0 : 1;
    }
    for (int i = 1; i <= 1000; ++i) rig.addItem(i, 3);
    if (mode == "baseline") return 0;
    if (!rig.runToEnd(std::chrono::minutes(10)) || rig.model.run.successCount() != 1000) return 1;
    return 0;
}

// Runs this program as a child in `mode` and returns its peak resident set in MiB (0 on failure).
double childPeakMiB(const char* mode) {
    return kopirel::test::childPeakMiB({kChildFlag, mode});
}

void BM_PeakMemory1000Items(benchmark::State& state) {
    for (auto _ : state) {
        state.counters["baseline_rss_MiB"] = childPeakMiB("baseline");  // the fixture set up, no run
        state.counters["peak_rss_MiB"] = childPeakMiB("run");           // 0 when the child failed
    }
}
BENCHMARK(BM_PeakMemory1000Items)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeakMemoryLargeReplies(benchmark::State& state) {
    for (auto _ : state) {
        state.counters["baseline_rss_MiB"] = childPeakMiB("large-baseline");
        state.counters["peak_rss_MiB"] = childPeakMiB("large-run");  // 0 when the child failed
    }
}
BENCHMARK(BM_PeakMemoryLargeReplies)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == kChildFlag) return childMain(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
