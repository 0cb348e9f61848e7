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

// Whether any of the request may have left the machine when the transfer ended with `code`
// before an answer: not when no connection was ever made (refused, no such host, the TLS
// handshake failed) for the first address, or when the time ran out before one was.
bool nothingSent(CURLcode code, CURL* easy) {
    long redirects = 0;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects);
    if (redirects != 0) return false;  // the first address had its request
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
            return true;
        case CURLE_OPERATION_TIMEDOUT: {
            // The request is written once the connection stands, which the pretransfer time marks;
            // the request size counts what was written.
            curl_off_t connected = 0;
            curl_off_t pretransfer = 0;
            long requestBytes = 0;
            curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
            curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
            curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &requestBytes);
            return connected == 0 && pretransfer == 0 && requestBytes == 0;
        }
        default:
            return false;
    }
}

// Why a request that sent nothing could not connect.
NotSentReason notSentReason(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return NotSentReason::NoSuchHost;
        case CURLE_COULDNT_CONNECT:
            return NotSentReason::Refused;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
            return NotSentReason::TlsFailed;
        case CURLE_OPERATION_TIMEDOUT:
            return NotSentReason::TimedOut;
        default:
            return NotSentReason::Other;
    }
}

// What a transfer that ended with `code` (not CURLE_OK) means for the caller. Anything not known
// to have stopped before sending counts as sent with the answer lost.
WebError transferError(CURLcode code, CURL* easy) {
    if (nothingSent(code, easy)) return WebError::NotSent;
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return WebError::InvalidRequest;
        case CURLE_OPERATION_TIMEDOUT:
            return WebError::Timeout;
        case CURLE_WRITE_ERROR:  // the body or the header cap (a stop is reported as such)
            return WebError::TooLarge;
        case CURLE_ABORTED_BY_CALLBACK:
            return WebError::Stopped;
        default:
            return WebError::ConnectionLost;
    }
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
    const auto fail = [&watch](WebError error, NotSentReason reason = NotSentReason::None) {
        HttpResult failed;
        failed.error = error;
        if (error == WebError::NotSent)
            failed.notSent = reason == NotSentReason::None ? NotSentReason::Other : reason;
        watch.publishFinished(std::move(failed));
    };
    const Verb verb = verbOf(request.method);
    if (verb == Verb::Other) return fail(WebError::InvalidRequest);
    const std::string address = transportAddress(request.url);
    if (address.empty()) return fail(WebError::InvalidRequest);

    // Caller cookies replace the shared store for this request: it neither reads nor feeds it.
    const bool callerCookies = !trimBlanks(request.cookies).empty();
    auto transfer = acquireTransfer(!callerCookies);
    if (!transfer->valid()) return fail(WebError::NotSent);
    transfer->setCommonOptions();
    CURL* easy = transfer->easy();
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    if (!request.followRedirects) curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    if (request.sendOnce) {
        // The transport sends a request again only when a reused connection died before the
        // answer; a new connection that no later request takes over is never reused.
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    }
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
    const CURLcode code = transfer->run(request.whileWaiting ? &request.whileWaiting : nullptr);
    if (code != CURLE_OK) return fail(transferError(code, easy), notSentReason(code));

    HttpResult result;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
    const std::string& block = transfer->headerBlock();
    const bool headersFit = block.size() <= request.maxHeaderBytes;
    if (request.wantHeaders && headersFit) result.rawHeaders = block;
    if (!request.followRedirects && result.status >= 300 && result.status < 400) {
        // Not followed, and its body is nobody's answer.
        char* location = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr)
            result.location = location;
        result.error = WebError::Redirect;
    } else {
        result.finished = true;
        if (request.wantCookies && headersFit) result.newCookies = setCookiePairs(block);
        result.body = transfer->takeBody();
    }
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
