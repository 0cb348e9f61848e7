// Requests per second through fetchWithTimeout (a request thread per call, parked between calls,
// and a pooled transfer with its kept-alive connection) next to a plain libcurl loop that reuses
// one handle and its connection.
// Both fetch a 20 KB body from the same loopback server in one run.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <string>

#include "support/httplib_thread.h"
#include "web/http_global.h"
#include "web/timed_request.h"

namespace {

constexpr std::size_t kBodyBytes = 20 * 1024;

class LoopbackServer {
public:
    LoopbackServer() : body(kBodyBytes, 'b') {
        http.server.set_keep_alive_max_count(1 << 30);
        // The head and the body go out in two writes; without this the second waits for a
        // delayed acknowledgement on a kept-alive connection.
        http.server.set_tcp_nodelay(true);
        http.server.Get("/body", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(body, "application/octet-stream");
        });
        http.start();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(http.port) + "/body"; }

private:
    std::string body;
    kopirel::test::HttplibThread<httplib::Server> http;
};

LoopbackServer& server() {
    static LoopbackServer instance;
    return instance;
}

size_t appendBody(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

void fetchWithTimeoutLoop(benchmark::State& state) {
    const std::string url = server().url();
    for (auto _ : state) {
        const std::string body = kopirel::fetchWithTimeout(url);
        if (body.size() != kBodyBytes) {
            state.SkipWithError("short body");
            break;
        }
        benchmark::DoNotOptimize(body.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void plainCurlLoop(benchmark::State& state) {
    const std::string url = server().url();
    CURL* easy = curl_easy_init();
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    for (auto _ : state) {
        body.clear();
        if (curl_easy_perform(easy) != CURLE_OK || body.size() != kBodyBytes) {
            state.SkipWithError("transfer failed");
            break;
        }
        benchmark::DoNotOptimize(body.data());
    }
    curl_easy_cleanup(easy);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(fetchWithTimeoutLoop)->UseRealTime()->MinTime(3.0);
BENCHMARK(plainCurlLoop)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    kopirel::initHttpGlobal();
    server();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
