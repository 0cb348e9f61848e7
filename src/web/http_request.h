#pragma once
// The request engine: one HTTP request from start to end on the calling thread, with the
// system's default headers and the shared cookie store. The rest of the system reaches it only
// through fetch (web/web_request.h) and its wrapper fetchWithTimeout (web/timed_request.h).

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "web/web_request.h"

namespace kopirel {

// A response header block longer than this is not read: no raw headers, no cookies.
inline constexpr std::size_t kHeaderBufferBytes = 2048;

struct HttpRequest {
    std::string url{};           // "http://" is optional; "https://" chooses TLS
    std::string method{};        // "" or "GET" (any letter case) sends a GET, "POST" a POST; else nothing
    std::string body{};          // sent with a POST only
    std::string cookies{};       // "name=value; name=value"; when given the shared store is left out
    bool wantCookies = false;    // collect the cookies the response sets
    std::string proxy{};         // "host:port" for http addresses; blank means a direct connection
    std::string extraHeaders{};  // complete header lines, each ending in "\r\n"
    std::string userName{};      // credentials for a server that asks for them; blank means none
    std::string password{};
    bool wantHeaders = false;  // return the raw response header block
    // A header block longer than this is not returned (no raw headers, no cookies).
    std::size_t maxHeaderBytes = kHeaderBufferBytes;
    bool followRedirects = true;  // false: a 3xx answer ends the request as WebError::Redirect
    bool sendOnce = false;        // a connection of its own, never reused (see WebRequest)
    // Called at most once on the thread that runs the transfer, once the request is under way:
    // work that may overlap the wait for the answer.
    std::function<void()> whileWaiting{};
};

struct HttpResult {
    bool finished = false;     // the whole response arrived (whatever its status)
    std::string rawHeaders{};  // status line first, lines ending in "\r\n"; "" unless wantHeaders
    std::string newCookies{};  // "name=value; ..." set by the response; "" unless wantCookies
    std::string body{};        // the body bytes exactly as received
    // What became of the request: None when finished, else why not (see WebError).
    WebError error = WebError::None;
    NotSentReason notSent = NotSentReason::None;  // why, when error is NotSent
    long status = 0;                              // the last answer's status, when one was read
    std::string location{};                       // a Redirect's absolute target
};

inline constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
// The default header lines, without line ends; the second request path sends them too.
inline constexpr const char* kDefaultAcceptLine =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";
inline constexpr const char* kDefaultAcceptLanguageLine = "Accept-Language: zh-cn";
inline constexpr const char* kDefaultContentTypeLine = "Content-Type: application/x-www-form-urlencoded";

// The header block sent after the transport's Host and User-Agent lines, in order: the caller's
// extraHeaders, then the default Accept, Referer and Accept-Language lines unless already there
// (letter case ignored); for a POST with a body the default Content-Type line unless there, and
// always Content-Length. Caller cookies travel on their own Cookie line before the block.
std::string requestHeaderBlock(const HttpRequest& request);

// Runs the request to its end. A failure before or during the transfer (bad address, a method
// other than GET or POST, no connection, a connection lost before the whole body) gives a result
// that is not finished, has empty fields and says in `error` what happened.
HttpResult performRequest(const HttpRequest& request);

namespace detail {

class CurlTransfer;

// How the timed runner watches a request it may abandon.
class RequestWatch {
public:
    virtual ~RequestWatch() = default;
    // The transfer is ready to send. The watch takes it over (it may stop it from another thread
    // and releases it); false when the request was abandoned already: then nothing is sent.
    virtual bool startSending(std::shared_ptr<CurlTransfer> transfer) = 0;
    // The result, finished or not (a request that ran sets `error`); dropped when the request
    // was abandoned meanwhile. Called exactly once unless the request was abandoned.
    virtual void publishFinished(HttpResult result) = 0;
};

// performRequest reporting to `watch`.
void performWatchedRequest(const HttpRequest& request, RequestWatch& watch);

// performRequest whose transfer ends at `deadline` at the latest (then the result is not
// finished). Everything before the transfer runs without waiting for the network, and the
// transfer itself never waits past the deadline unless the transport resolves host names on the
// calling thread (see transportResolvesInBackground).
HttpResult performRequestUntil(const HttpRequest& request, std::chrono::steady_clock::time_point deadline);

// Whether the transport resolves host names without blocking the thread that runs the transfer
// (a resolver thread of its own), so that performRequestUntil keeps its deadline in every phase.
bool transportResolvesInBackground();

}  // namespace detail
}  // namespace kopirel
