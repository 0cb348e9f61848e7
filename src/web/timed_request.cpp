#include "web/timed_request.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "web/curl_transfer.h"
#include "web/http_request.h"

namespace kopirel {
namespace {

enum class ExchangeState { Request, Sending, Finished };

// What the runner and its request thread share, and the only channel between them. The request
// thread never touches the caller's variables; once the runner has read the exchange it is
// abandoned and nothing the thread does afterwards reaches the caller. The transfer it holds is
// released with the exchange, by whichever of the two lets go last.
class RequestExchange : public detail::RequestWatch {
public:
    explicit RequestExchange(HttpRequest toSend) : request(std::move(toSend)) {}

    bool startSending(std::shared_ptr<detail::CurlTransfer> started) override {
        std::lock_guard lock(mutex);
        if (abandoned) return false;
        transfer = std::move(started);
        state = ExchangeState::Sending;
        return true;
    }

    void publishFinished(HttpResult finished) override {
        std::lock_guard lock(mutex);
        if (abandoned) return;
        result = std::move(finished);
        state = ExchangeState::Finished;
        changed.notify_all();
    }

    void threadEnded() {
        std::lock_guard lock(mutex);
        threadGone = true;
        changed.notify_all();
    }

    // Waits until the request finished or its thread ended, at most `limit`; then abandons the
    // exchange, stops a transfer still under way, and hands back the result if there is one.
    bool waitAndAbandon(std::chrono::milliseconds limit, HttpResult& out) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, limit, [&] { return state == ExchangeState::Finished || threadGone; });
        abandoned = true;
        if (transfer && state != ExchangeState::Finished) transfer->stop();
        if (state != ExchangeState::Finished) return false;
        out = std::move(result);
        return true;
    }

    // Read by the request thread; never changed.
    const HttpRequest request;

private:
    std::mutex mutex;
    std::condition_variable changed;
    ExchangeState state = ExchangeState::Request;
    bool abandoned = false;
    bool threadGone = false;
    std::shared_ptr<detail::CurlTransfer> transfer;
    HttpResult result;
};

// The count of request threads still working. Never destroyed: an abandoned request may end
// after main() has returned and static objects are being destroyed.
struct ThreadCount {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
};
ThreadCount& threadCount() {
    static auto* count = new ThreadCount();
    return *count;
}

void countRequestIn() {
    std::lock_guard lock(threadCount().mutex);
    ++threadCount().running;
}

void countRequestOut() {
    std::lock_guard lock(threadCount().mutex);
    --threadCount().running;
    threadCount().changed.notify_all();
}

// The threads requests run on. Each request gets a thread to itself at once: a parked thread
// when one is free, else a new one. A thread parks after its request for a while, so that a busy
// run does not pay for starting a thread per request, and ends when nothing comes.
class RequestThreads {
public:
    // False when no thread could be started.
    bool start(std::function<void()> task) {
        std::lock_guard lock(mutex);
        if (tasks.size() < parked) {
            tasks.push_back(std::move(task));
            wake.notify_one();
            return true;
        }
        try {
            std::thread([this, first = std::move(task)]() mutable { serve(std::move(first)); }).detach();
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

private:
    static constexpr auto kParkTime = std::chrono::seconds(15);

    void serve(std::function<void()> task) {
        for (;;) {
            task();
            task = nullptr;
            std::unique_lock lock(mutex);
            ++parked;
            const bool woken = wake.wait_for(lock, kParkTime, [&] { return !tasks.empty(); });
            --parked;
            if (!woken) return;
            task = std::move(tasks.front());
            tasks.pop_front();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;  // never more than there are parked threads
    std::size_t parked = 0;
};

// Never destroyed: parked threads may still wait on it while the process ends.
RequestThreads& requestThreads() {
    static auto* threads = new RequestThreads();
    return *threads;
}

}  // namespace

namespace detail {

namespace {
std::atomic<bool> requestThreadAlways{false};
}  // namespace

void setRequestThreadAlways(bool always) {
    requestThreadAlways.store(always);
}

}  // namespace detail

bool waitForRequestThreads(std::chrono::milliseconds limit) {
    auto& count = threadCount();
    std::unique_lock lock(count.mutex);
    return count.changed.wait_for(lock, limit, [&count] { return count.running == 0; });
}

namespace detail {

HttpResult runTimedRequest(HttpRequest request, int timeoutSeconds) {
    const int limitSeconds = timeoutSeconds > 0 ? timeoutSeconds : kDefaultRequestTimeoutSec;

    if (transportResolvesInBackground() && !requestThreadAlways.load()) {
        // The transfer runs on the calling thread and ends itself at the limit: every phase
        // waits on the network with the deadline in view, so no second thread has to keep the
        // time, and nothing runs on after the call has returned. This spares each request two
        // thread switches, which a busy machine makes expensive.
        return performRequestUntil(request,
                                   std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds));
    }

    // A transport that resolves host names on the calling thread could block there past the
    // limit: the request then runs on a thread of its own, and the caller waits for it at most
    // the limit. The caller's overlapping work runs here, while the request thread works.
    const std::function<void()> whileWaiting = std::exchange(request.whileWaiting, {});
    auto exchange = std::make_shared<RequestExchange>(std::move(request));
    countRequestIn();
    const bool started = requestThreads().start([exchange]() mutable {
        performWatchedRequest(exchange->request, *exchange);
        exchange->threadEnded();
        // Let go of the exchange before counting the request out, so that a transfer this thread
        // releases is gone once no request runs.
        exchange.reset();
        countRequestOut();
    });
    HttpResult result;
    if (!started) {
        countRequestOut();
        result.error = WebError::NotSent;
        result.notSent = NotSentReason::Other;
        return result;
    }
    if (whileWaiting) whileWaiting();

    // Abandoned at the limit: whether the request reached the server is not known.
    if (!exchange->waitAndAbandon(std::chrono::seconds(limitSeconds), result))
        result.error = WebError::Timeout;
    return result;
}

}  // namespace detail

std::string fetchWithTimeout(const std::string& url, const std::string& method, const std::string& body,
                             const std::string& cookies, std::string* newCookiesOut, const std::string& proxy,
                             int timeoutSeconds, const std::string& extraHeaders, const std::string& userName,
                             const std::string& password, std::string* rawHeadersOut) {
    WebRequest request;
    request.url = url;
    request.method = method;
    request.body = body;
    request.cookies = cookies;
    request.wantCookies = newCookiesOut != nullptr;
    request.proxy = proxy;
    request.timeoutSeconds = timeoutSeconds;
    request.headers = extraHeaders;
    request.userName = userName;
    request.password = password;
    WebResponse response = fetch(std::move(request));
    if (!response.answered()) return "";
    // The header block of this form is at most kHeaderBufferBytes long: a longer one gives
    // neither headers nor cookies.
    const bool headersFit = response.headers.size() <= kHeaderBufferBytes;
    if (newCookiesOut != nullptr)
        *newCookiesOut = headersFit ? std::move(response.newCookies) : std::string();
    if (rawHeadersOut != nullptr) *rawHeadersOut = headersFit ? std::move(response.headers) : std::string();
    return std::move(response.body);
}

}  // namespace kopirel
