// Loading one item reply and reading forty fields from it, against pugixml on the same bytes.
// Run: xml_reader_bench   (prints MB/s of both and their ratio at the end)

#include "download/xml_reader.h"
#include "text/native_path.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using kopirel::XmlReader;

// The fields an item extraction reads: texts below "item_get_response/item/" and three counts.
const char* const kTexts[] = {
    "title", "cid", "seller_cids", "location/state", "location/city", "price", "num", "features",
    "item_size", "item_weight", "food_security/contact", "food_security/design_code",
    "food_security/factory", "food_security/factory_site", "food_security/food_additive",
    "food_security/mix", "food_security/period", "food_security/plan_storage",
    "food_security/prd_license_no", "food_security/product_date_end",
    "food_security/product_date_start", "food_security/stock_date_end",
    "food_security/stock_date_start", "food_security/supplier", "valid_thru", "freight_payer",
    "ems_fee", "express_fee", "post_fee", "list_time", "props", "modified", "approve_status",
    "has_warranty", "property_alias", "sell_point", "desc"};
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

void kopirelReader(benchmark::State& state) {
    const std::string& input = reply();
    std::vector<std::string> paths;
    for (const char* t : kTexts) paths.push_back(std::string("item_get_response/item/") + t);
    std::vector<std::string> countPaths;
    for (const char* c : kCounts) countPaths.push_back(std::string("item_get_response/item/") + c);
    XmlReader reader;
    for (auto _ : state) {
        reader.load(input);
        for (const auto& p : paths) benchmark::DoNotOptimize(reader.text(p));
        for (const auto& p : countPaths) benchmark::DoNotOptimize(reader.childCount(p));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

pugi::xml_node pugiPath(const pugi::xml_node& item, const char* relative) {
    pugi::xml_node node = item;
    std::string rest = relative;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = rest.find('/', start);
        const std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        node = node.child(part.c_str());
        if (slash == std::string::npos) return node;
        start = slash + 1;
    }
}

void pugixmlParser(benchmark::State& state) {
    const std::string& input = reply();
    pugi::xml_document doc;
    for (auto _ : state) {
        doc.load_buffer(input.data(), input.size());
        const pugi::xml_node item = doc.child("item_get_response").child("item");
        for (const char* t : kTexts) benchmark::DoNotOptimize(std::string(pugiPath(item, t).child_value()));
        for (const char* c : kCounts) {
            const pugi::xml_node list = pugiPath(item, c);
            int n = 0;
            for (pugi::xml_node child = list.first_child(); child; child = child.next_sibling()) n += child.type() == pugi::node_element;
            benchmark::DoNotOptimize(n);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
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
            if (it != run.counters.end()) rates_[run.run_name.function_name] = it->second.value / 1e6;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double ours = rates_["kopirelReader"];
        const double theirs = rates_["pugixmlParser"];
        if (ours > 0 && theirs > 0) {
            std::printf("\nreply %zu bytes: XmlReader %.1f MB/s, pugixml %.1f MB/s (1 MB = 10^6 bytes), ratio %.2f\n", reply().size(),
                        ours, theirs, ours / theirs);
        }
    }

private:
    std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
