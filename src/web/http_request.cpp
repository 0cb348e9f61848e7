#include "web/http_request.h"

#include "text/gbk.h"
#include "web/curl_transfer.h"
#include "web/http_text.h"

namespace kopirel {
namespace {

enum class Verb { Get, Post, Other };

Verb verbOf(const std::string& method) {
    if (method.empty() || equalsIgnoreAsciiCase(method, "GET")) return Verb::Get;
    if (equalsIgnoreAsciiCase(method, "POST")) return Verb::Post;
    return Verb::Other;
}

// A host name the transport may be given: letters, digits, "-", "." and "_". Anything else
// ("@", "?", "#", "\", blanks, control bytes) could make the transport read a different address.
bool isPlainHost(std::string_view host) {
    if (host.empty()) return false;
    for (char c : host) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_';
        if (!plain) return false;
    }
    return true;
}

// The address handed to the transport: scheme, host and port of the address splitting rules,
// and the path as written with raw blanks sent as "%20".
std::string transportAddress(const std::string& url) {
    const std::string host = hostOf(url, false);
    const int port = portOf(url);
    if (!isPlainHost(host) || port < 0 || port > 65535) return "";
    std::string address = isHttpsAddress(url) ? "https://" : "http://";
    address += host;
    if (port != 0) address += ":" + std::to_string(port);
    address += detail::encodeBlanks(pathOf(url));
    return address;
}

bool startsHeader(std::string_view line, std::string_view name) {
    return startsWithIgnoreAsciiCase(line, name) && line.size() > name.size() && line[name.size()] == ':';
}

// The watch of a request run on the calling thread: nothing can abandon it, and its transfer
// ends at the deadline.
class ResultKeeper : public detail::RequestWatch {
public:
    explicit ResultKeeper(std::chrono::steady_clock::time_point until) : deadline(until) {}
    bool startSending(std::shared_ptr<detail::CurlTransfer> transfer) override {
        transfer->setDeadline(deadline);
        return true;
    }
    void publishFinished(HttpResult finished) override { result = std::move(finished); }
    HttpResult take() { return std::move(result); }

private:
    std::chrono::steady_clock::time_point deadline;
    HttpResult result;
};

}  // namespace

std::string requestHeaderBlock(const HttpRequest& request) {
    std::string block = request.extraHeaders;
    const auto addLine = [&block](std::string_view line) {
        block += line;
        block += "\r\n";
    };
    if (!gbkContains(block, "Accept: ", true)) addLine(kDefaultAcceptLine);
    if (!gbkContains(block, "Referer: ", true)) addLine("Referer: " + request.url);
    if (!gbkContains(block, "Accept-Language: ", true)) addLine(kDefaultAcceptLanguageLine);
    if (verbOf(request.method) == Verb::Post && !request.body.empty()) {
        if (!gbkContains(block, "Content-Type: ", true)) addLine(kDefaultContentTypeLine);
        addLine("Content-Length: " + std::to_string(request.body.size()));
    }
    return block;
}

namespace detail {

void performWatchedRequest(const HttpRequest& request, RequestWatch& watch) {
    const Verb verb = verbOf(request.method);
    if (verb == Verb::Other) return;
    const std::string address = transportAddress(request.url);
    if (address.empty()) return;

    // Caller cookies replace the shared store for this request: it neither reads nor feeds it.
    const bool callerCookies = !trimBlanks(request.cookies).empty();
    auto transfer = acquireTransfer(!callerCookies);
    if (!transfer->valid()) return;
    transfer->setCommonOptions();
    CURL* easy = transfer->easy();
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
    if (callerCookies) transfer->headers().append(curlHeaderLine("Cookie: " + request.cookies));

    bool acceptSent = false;
    for (const std::string& line : gbkSplit(requestHeaderBlock(request), "\r\n")) {
        if (line.empty()) continue;
        acceptSent = acceptSent || startsHeader(line, "Accept");
        transfer->headers().append(curlHeaderLine(line));
    }
    // Without an Accept line of its own the transport would add "Accept: */*".
    if (!acceptSent) transfer->headers().append("Accept:");

    // The proxy serves plain http addresses only, as a proxy list of the form "http=host:port".
    if (!trimBlanks(request.proxy).empty() && !isHttpsAddress(request.url)) {
        const std::string proxy = "http://" + request.proxy;
        curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
        transfer->proxyHeaders().append("Proxy-Connection:");
    }

    // Credentials are offered once a server asks for them, and only to the host of the address.
    const bool hasUser = !trimBlanks(request.userName).empty();
    const bool hasPassword = !trimBlanks(request.password).empty();
    if (hasUser || hasPassword) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, hasUser ? request.userName.c_str() : "");
        curl_easy_setopt(easy, CURLOPT_PASSWORD, hasPassword ? request.password.c_str() : "");
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    }

    // The request line carries the method text as the caller wrote it.
    if (verb == Verb::Post && !request.body.empty()) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.data());
        // A redirect repeats the POST with its body, so the Content-Length line stays true.
        curl_easy_setopt(easy, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
        if (request.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (!request.method.empty() && request.method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    if (!watch.startSending(transfer)) return;
    if (transfer->run(request.whileWaiting ? &request.whileWaiting : nullptr) != CURLE_OK) return;

    HttpResult result;
    result.finished = true;
    if (request.wantHeaders || request.wantCookies) {
        const std::string& block = transfer->headerBlock();
        if (block.size() <= kHeaderBufferBytes) {
            if (request.wantCookies) result.newCookies = setCookiePairs(block);
            if (request.wantHeaders) result.rawHeaders = block;
        }
    }
    result.body = transfer->takeBody();
    watch.publishFinished(std::move(result));
}

}  // namespace detail

namespace detail {

HttpResult performRequestUntil(const HttpRequest& request, std::chrono::steady_clock::time_point deadline) {
    ResultKeeper keeper(deadline);
    performWatchedRequest(request, keeper);
    return keeper.take();
}

}  // namespace detail

HttpResult performRequest(const HttpRequest& request) {
    return detail::performRequestUntil(request, std::chrono::steady_clock::time_point::max());
}

}  // namespace kopirel
