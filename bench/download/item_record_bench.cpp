// Building one item record from the fixture reply: the extraction alone (reply already loaded)
// and load + extraction together, in microseconds per item.
// Run: item_record_bench --benchmark_time_unit=us

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/model.h"
#include "core/settings.h"
#include "download/download_context.h"
#include "download/item_record.h"
#include "download/xml_reader.h"
#include "text/native_path.h"

namespace {

using namespace kopirel;

// The file is read on the first call only, and later calls return the same string. If the read
// fails the process exits with 1, so no benchmark measures an empty reply.
const std::string& reply() {
    static const std::string bytes = [] {
        std::string b;
        if (!readFileWhole(std::filesystem::path(KOPIREL_TEST_DATA) / "item_get_response.xml", b)) {
            std::fprintf(stderr, "fixture missing\n");
            std::exit(1);
        }
        return b;
    }();
    return bytes;
}

// Both benchmarks share this one object. They call it while building the context, so the setter
// below runs again in each timed iteration.
Settings& benchSettings() {
    static Settings settings(std::filesystem::temp_directory_path() / "kopirel-bench-no-settings.ini");
    settings.setCollectCustomSaleProps(true);  // the longest path through the SKU steps
    return settings;
}

ItemRow benchRow() {
    ItemRow row;
    row.title = "bench";
    row.itemId = "612345678901";
    return row;
}

// Loading happens before the loop, so the time covers the log, the context and the extraction. One
// loaded reader serves all iterations, which are comparable only while extraction leaves its
// content unchanged.
void extractOnly(benchmark::State& state) {
    XmlReader reader;
    // SkipWithError does not return from the function; it makes the loop below run zero
    // iterations.
    if (!reader.load(reply())) state.SkipWithError("fixture does not load");
    const ItemRow row = benchRow();
    for (auto _ : state) {
        OperationLog log([] { return std::string("T"); });  // a fresh log keeps memory flat
        const DownloadContext context{benchSettings(), log, 100, ""};
        ItemRecord record = extractItemRecord(reader, row, 1, 1, context);
        // Nothing else uses the record, so without this the compiler could drop work that builds
        // it.
        benchmark::DoNotOptimize(record);
    }
    // The rate relates extraction time to reply size: 1,000 iterations over a 50,000-byte reply
    // count as 50,000,000 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(reply().size()));
    state.counters["reply_bytes"] = static_cast<double>(reply().size());
}
BENCHMARK(extractOnly)->Unit(benchmark::kMicrosecond);

// The reader is constructed once outside the loop, so its construction is not timed, while each
// iteration loads the reply again. Log and context are set up as in extractOnly, so the difference
// between the two times is roughly the cost of loading.
void loadAndExtract(benchmark::State& state) {
    XmlReader reader;
    const ItemRow row = benchRow();
    for (auto _ : state) {
        reader.load(reply());
        OperationLog log([] { return std::string("T"); });
        const DownloadContext context{benchSettings(), log, 100, ""};
        ItemRecord record = extractItemRecord(reader, row, 1, 1, context);
        benchmark::DoNotOptimize(record);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(reply().size()));
}
BENCHMARK(loadAndExtract)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
