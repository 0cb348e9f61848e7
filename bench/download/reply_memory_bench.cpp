// The memory a large item reply costs while it is fetched, loaded and extracted.
//
// BM_PeakMemoryTenLargeReplies: ten workers at once each fetch a 60 MB item reply (a description
// of plain text with a link in it, declared UTF-8 as the gateway sends it) through the signed
// gateway request, load it into their own reader and extract the item record, then hold reader
// and record until all ten are done, as a worker holds them through its pictures and its package
// row. The server runs in this process and writes each reply as it goes, from a pattern, so it
// holds none of them; the workers run in a child process whose peak resident set is read back.
// Counters: the child's peak, that of a child that sets up the same and fetches nothing, the
// replies in flight, and the peak above the baseline per byte in flight (the goal: 2 at most).

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/address_settings.h"
#include "core/model.h"
#include "core/settings.h"
#include "download/download_context.h"
#include "download/gateway_request.h"
#include "download/item_record.h"
#include "download/xml_reader.h"
#include "support/child_peak_memory.h"
#include "support/httplib_thread.h"

namespace {

constexpr const char* kChildFlag = "--kopirel-reply-child";
constexpr int kReplies = 10;
constexpr std::size_t kReplyBytes = 60u << 20;

// One reply: its head up to the description, the filler, and its tail.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_get_response><item><title>Large item</title>"
    "<cid>50010850</cid><price>9.90</price><num>5</num><approve_status>onsale</approve_status>"
    "<freight_payer>seller</freight_payer><desc>&lt;a href=&quot;http://other.shop/&quot;&gt;shop&lt;/a&gt;";
const std::string kTail = "</desc><item_imgs></item_imgs></item></item_get_response>";

// Writes bytes [offset, offset + length) of the reply.
bool writeReply(std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    static const std::string filler(64 * 1024, 'x');
    const std::size_t fillerEnd = kReplyBytes - kTail.size();
    const std::size_t end = offset + length;
    while (offset < end) {
        std::size_t piece = 0;
        if (offset < kHead.size()) {
            piece = std::min(end, kHead.size()) - offset;
            if (!sink.write(kHead.data() + offset, piece)) return false;
        } else if (offset < fillerEnd) {
            piece = std::min({end, fillerEnd, offset + filler.size()}) - offset;
            if (!sink.write(filler.data(), piece)) return false;
        } else {
            piece = end - offset;
            if (!sink.write(kTail.data() + (offset - fillerEnd), piece)) return false;
        }
        offset += piece;
    }
    return true;
}

int childMain(int port, const std::string& mode) {
    kopirel::AddressSettings addresses;
    addresses.openPlatformGateway = "http://127.0.0.1:" + std::to_string(port) + "/router/rest?";
    kopirel::Settings settings(std::filesystem::temp_directory_path() /
                               "kopirel-reply-bench-no-settings.ini");
    kopirel::OperationLog log([] { return std::string("T"); });
    const kopirel::DownloadContext context{settings, log, kReplies, ""};
    const kopirel::AppCredential credential{"12345601", "secret"};

    struct Held {
        kopirel::XmlReader reader;
        kopirel::ItemRecord record;
    };
    std::vector<std::unique_ptr<Held>> held(kReplies);
    for (auto& h : held) h = std::make_unique<Held>();
    if (mode == "baseline") return 0;

    std::barrier allDone(kReplies);
    std::vector<std::thread> workers;
    std::vector<int> failed(kReplies, 0);
    for (int w = 0; w < kReplies; ++w) {
        workers.emplace_back([&, w] {
            Held& mine = *held[static_cast<std::size_t>(w)];
            const std::string id = std::to_string(1000 + w);
            mine.reader.load(kopirel::fetchItemDetails(id, credential, addresses));
            const kopirel::ItemRow row{"Large item", "9.90", "http://item.test/item.htm?id=" + id, id, false};
            mine.record = kopirel::extractItemRecord(mine.reader, row, w % 5 + 1, w + 1, context);
            failed[static_cast<std::size_t>(w)] = mine.record.description.size() < kReplyBytes / 2 ? 1 : 0;
            allDone.arrive_and_wait();
        });
    }
    for (auto& t : workers) t.join();
    return std::count(failed.begin(), failed.end(), 1) == 0 ? 0 : 1;
}

// Runs this program as a child in `mode` and returns its peak resident set in MiB (0 on failure).
double childPeakMiB(int port, const char* mode) {
    return kopirel::test::childPeakMiB({kChildFlag, std::to_string(port), mode});
}

void BM_PeakMemoryTenLargeReplies(benchmark::State& state) {
    kopirel::test::HttplibThread<httplib::Server> http;
    http.server.new_task_queue = [] { return new httplib::ThreadPool(kReplies + 2); };
    http.server.Get("/router/rest", [](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(kReplyBytes, "text/xml;charset=UTF-8",
                                      [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                          return writeReply(offset, length, sink);
                                      });
    });
    http.start();
    for (auto _ : state) {
        const double baseline = childPeakMiB(http.port, "baseline");
        const double peak = childPeakMiB(http.port, "run");  // 0 when the child failed
        const double inFlight = static_cast<double>(kReplies * kReplyBytes) / (1024.0 * 1024.0);
        state.counters["baseline_rss_MiB"] = baseline;
        state.counters["peak_rss_MiB"] = peak;
        state.counters["in_flight_MiB"] = inFlight;
        state.counters["per_byte_in_flight"] = peak > 0 ? (peak - baseline) / inFlight : 0;
    }
}
BENCHMARK(BM_PeakMemoryTenLargeReplies)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == kChildFlag) return childMain(std::stoi(argv[2]), argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
