#include "web/timed_request.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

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
    explicit RequestExchange(HttpRequest request) : request_(std::move(request)) {}

    const HttpRequest& request() const { return request_; }

    bool startSending(std::shared_ptr<detail::CurlTransfer> transfer) override {
        std::lock_guard lock(mutex_);
        if (abandoned_) return false;
        transfer_ = std::move(transfer);
        state_ = ExchangeState::Sending;
        return true;
    }

    void publishFinished(HttpResult result) override {
        std::lock_guard lock(mutex_);
        if (abandoned_) return;
        result_ = std::move(result);
        state_ = ExchangeState::Finished;
        changed_.notify_all();
    }

    void threadEnded() {
        std::lock_guard lock(mutex_);
        threadEnded_ = true;
        changed_.notify_all();
    }

    // Waits until the request finished or its thread ended, at most `limit`; then abandons the
    // exchange, stops a transfer still under way, and hands back the result if there is one.
    bool waitAndAbandon(std::chrono::milliseconds limit, HttpResult& result) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return state_ == ExchangeState::Finished || threadEnded_; });
        abandoned_ = true;
        if (transfer_ && state_ != ExchangeState::Finished) transfer_->stop();
        if (state_ != ExchangeState::Finished) return false;
        result = std::move(result_);
        return true;
    }

private:
    const HttpRequest request_;
    std::mutex mutex_;
    std::condition_variable changed_;
    ExchangeState state_ = ExchangeState::Request;
    bool abandoned_ = false;
    bool threadEnded_ = false;
    std::shared_ptr<detail::CurlTransfer> transfer_;
    HttpResult result_;
};

std::mutex threadsMutex;
std::condition_variable threadsChanged;
int runningThreads = 0;

}  // namespace

int runningRequestThreads() {
    std::lock_guard lock(threadsMutex);
    return runningThreads;
}

bool waitForRequestThreads(std::chrono::milliseconds limit) {
    std::unique_lock lock(threadsMutex);
    return threadsChanged.wait_for(lock, limit, [] { return runningThreads == 0; });
}

std::string fetchWithTimeout(const std::string& url, const std::string& method, const std::string& body,
                             const std::string& cookies, std::string* newCookiesOut, const std::string& proxy,
                             int timeoutSeconds, const std::string& extraHeaders, const std::string& userName,
                             const std::string& password, std::string* rawHeadersOut) {
    HttpRequest request;
    request.url = url;
    request.method = method;
    request.body = body;
    request.cookies = cookies;
    request.wantCookies = newCookiesOut != nullptr;
    request.proxy = proxy;
    request.extraHeaders = extraHeaders;
    request.userName = userName;
    request.password = password;
    request.wantHeaders = rawHeadersOut != nullptr;
    const int limitSeconds = timeoutSeconds > 0 ? timeoutSeconds : kDefaultRequestTimeoutSec;

    auto exchange = std::make_shared<RequestExchange>(std::move(request));
    {
        std::lock_guard lock(threadsMutex);
        ++runningThreads;
    }
    try {
        std::thread([exchange]() mutable {
            detail::performWatchedRequest(exchange->request(), *exchange);
            exchange->threadEnded();
            // Let go of the exchange before counting the thread out, so that a transfer this
            // thread releases is gone once no request thread runs.
            exchange.reset();
            std::lock_guard lock(threadsMutex);
            --runningThreads;
            threadsChanged.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard lock(threadsMutex);
        --runningThreads;
        threadsChanged.notify_all();
        return "";
    }

    HttpResult result;
    if (!exchange->waitAndAbandon(std::chrono::seconds(limitSeconds), result)) return "";
    if (newCookiesOut != nullptr) *newCookiesOut = std::move(result.newCookies);
    if (rawHeadersOut != nullptr) *rawHeadersOut = std::move(result.rawHeaders);
    return std::move(result.body);
}

}  // namespace kopirel
