// Loading one item reply and reading forty fields from it, against pugixml on the same bytes.
// Run: xml_reader_bench   (prints MB/s of both and their ratio at the end, and the ratio measured
// with both readers taking turns, which holds on a machine whose load changes)

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "download/xml_reader.h"
#include "text/native_path.h"

namespace {

using kopirel::XmlReader;

// The fields an item extraction reads: texts below "item_get_response/item/" and three counts.
const char* const kTexts[] = {"title",
                              "cid",
                              "seller_cids",
                              "location/state",
                              "location/city",
                              "price",
                              "num",
                              "features",
                              "item_size",
                              "item_weight",
                              "food_security/contact",
                              "food_security/design_code",
                              "food_security/factory",
                              "food_security/factory_site",
                              "food_security/food_additive",
                              "food_security/mix",
                              "food_security/period",
                              "food_security/plan_storage",
                              "food_security/prd_license_no",
                              "food_security/product_date_end",
                              "food_security/product_date_start",
                              "food_security/stock_date_end",
                              "food_security/stock_date_start",
                              "food_security/supplier",
                              "valid_thru",
                              "freight_payer",
                              "ems_fee",
                              "express_fee",
                              "post_fee",
                              "list_time",
                              "props",
                              "modified",
                              "approve_status",
                              "has_warranty",
                              "property_alias",
                              "sell_point",
                              "desc"};
const char* const kCounts[] = {"skus", "item_imgs", "prop_imgs"};
static_assert(std::size(kTexts) + std::size(kCounts) == 40);

const std::string& reply() {
    static const std::string bytes = [] {
        std::string b;
        if (!kopirel::readFileWhole(std::filesystem::path(KOPIREL_TEST_DATA) / "item_get_response.xml", b)) {
            std::fprintf(stderr, "fixture missing\n");
            std::exit(1);
        }
        return b;
    }();
    return bytes;
}

// The forty paths as the reader takes them.
struct ReaderPaths {
    std::vector<std::string> texts;
    std::vector<std::string> counts;
    ReaderPaths() {
        for (const char* t : kTexts) texts.push_back(std::string("item_get_response/item/") + t);
        for (const char* c : kCounts) counts.push_back(std::string("item_get_response/item/") + c);
    }
};

void readWithKopirel(XmlReader& reader, const std::string& input, const ReaderPaths& paths) {
    reader.load(input);
    for (const auto& p : paths.texts) benchmark::DoNotOptimize(reader.text(p));
    for (const auto& p : paths.counts) benchmark::DoNotOptimize(reader.childCount(p));
}

void kopirelReader(benchmark::State& state) {
    const std::string& input = reply();
    const ReaderPaths paths;
    XmlReader reader;
    for (auto _ : state) readWithKopirel(reader, input, paths);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

pugi::xml_node pugiPath(const pugi::xml_node& item, const char* relative) {
    pugi::xml_node node = item;
    std::string rest = relative;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = rest.find('/', start);
        const std::string part =
            rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        node = node.child(part.c_str());
        if (slash == std::string::npos) return node;
        start = slash + 1;
    }
}

void readWithPugixml(pugi::xml_document& doc, const std::string& input) {
    doc.load_buffer(input.data(), input.size());
    const pugi::xml_node item = doc.child("item_get_response").child("item");
    for (const char* t : kTexts) benchmark::DoNotOptimize(std::string(pugiPath(item, t).child_value()));
    for (const char* c : kCounts) {
        const pugi::xml_node list = pugiPath(item, c);
        int n = 0;
        for (pugi::xml_node child = list.first_child(); child; child = child.next_sibling())
            n += child.type() == pugi::node_element;
        benchmark::DoNotOptimize(n);
    }
}

void pugixmlParser(benchmark::State& state) {
    const std::string& input = reply();
    pugi::xml_document doc;
    for (auto _ : state) readWithPugixml(doc, input);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// Both readers in turns of a few loads each, every turn timed on its own: a machine whose load
// changes while the benchmark runs slows both alike, so their ratio holds where two separate
// runs (above) can land on a quiet and a busy moment. The ratio is reported as a counter.
void pairedRatio(benchmark::State& state) {
    constexpr int kTurn = 8;
    const std::string& input = reply();
    const ReaderPaths paths;
    XmlReader reader;
    pugi::xml_document doc;
    std::chrono::steady_clock::duration ours{};
    std::chrono::steady_clock::duration theirs{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kTurn; ++i) readWithKopirel(reader, input, paths);
        const auto middle = std::chrono::steady_clock::now();
        for (int i = 0; i < kTurn; ++i) readWithPugixml(doc, input);
        theirs += std::chrono::steady_clock::now() - middle;
        ours += middle - start;
    }
    // Our share of pugixml's throughput is its time over ours.
    state.counters["ratio"] =
        ours.count() > 0 ? static_cast<double>(theirs.count()) / static_cast<double>(ours.count()) : 0.0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * kTurn * input.size()));
}

// Size checks: a node table of 10,000 skus (20,000 elements) and 100,000 nested elements load in
// time proportional to their size.
void kopirelWideTable(benchmark::State& state) {
    std::string input = "<item_get_response><item><skus>";
    for (int i = 0; i < 10000; ++i) input += "<sku><price>" + std::to_string(i) + ".00</price></sku>";
    input += "</skus></item></item_get_response>";
    XmlReader reader;
    for (auto _ : state) {
        reader.load(input);
        benchmark::DoNotOptimize(reader.childCount("item_get_response/item/skus"));
        benchmark::DoNotOptimize(reader.text("item_get_response/item/skus/@10000/price"));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void kopirelDeepNesting(benchmark::State& state) {
    std::string input;
    for (int i = 0; i < 100000; ++i) input += "<e>";
    for (int i = 0; i < 100000; ++i) input += "</e>";
    XmlReader reader;
    for (auto _ : state) {
        reader.load(input);
        benchmark::DoNotOptimize(reader.toBytes());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

BENCHMARK(kopirelReader);
BENCHMARK(pugixmlParser);
BENCHMARK(pairedRatio);
BENCHMARK(kopirelWideTable)->Unit(benchmark::kMillisecond);
BENCHMARK(kopirelDeepNesting)->Unit(benchmark::kMillisecond);

// Prints the usual table, then the throughput of both and the reader's share of pugixml's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median stands for a benchmark; otherwise its one run does.
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end()) rates[run.run_name.function_name] = it->second.value / 1e6;
            const auto ratio = run.counters.find("ratio");
            if (ratio != run.counters.end()) pairedTurnRatio = ratio->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double ours = rates["kopirelReader"];
        const double theirs = rates["pugixmlParser"];
        if (ours > 0 && theirs > 0) {
            std::printf(
                "\nreply %zu bytes: XmlReader %.1f MB/s, pugixml %.1f MB/s (1 MB = 10^6 bytes), ratio %.2f\n",
                reply().size(), ours, theirs, ours / theirs);
        }
        if (pairedTurnRatio > 0) std::printf("ratio in turns (pairedRatio): %.2f\n", pairedTurnRatio);
    }

private:
    std::map<std::string, double> rates;
    double pairedTurnRatio = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
