#pragma once
// How the system fetches an address with its own HTTP engine (fetch in web/web_request.h runs
// on the same runner): the caller waits for the request at most a time limit. The transfer runs on the
// calling thread and ends itself at the limit; with a transport that resolves host names on the calling
// thread it runs on a thread of its own instead, which the caller leaves at the limit.

#include <chrono>
#include <functional>
#include <string>

namespace kopirel {

struct HttpRequest;
struct HttpResult;

inline constexpr int kDefaultRequestTimeoutSec = 90;

// Fetches `url` (see HttpRequest in web/http_request.h for the inputs) and returns the response
// body, or empty bytes when the request failed or did not finish within timeoutSeconds (0 means
// kDefaultRequestTimeoutSec). Passing newCookiesOut / rawHeadersOut asks for the cookies the
// response sets / its raw header block; they are written only when the body is returned. A
// request that fails before it is sent returns at once. An abandoned request is stopped and can
// never write anything the caller sees. Blocks the calling thread; any thread may call it.
std::string fetchWithTimeout(const std::string& url, const std::string& method = "",
                             const std::string& body = "", const std::string& cookies = "",
                             std::string* newCookiesOut = nullptr, const std::string& proxy = "",
                             int timeoutSeconds = 0, const std::string& extraHeaders = "",
                             const std::string& userName = "", const std::string& password = "",
                             std::string* rawHeadersOut = nullptr);

// fetchWithTimeout(url) that calls `whileWaiting` exactly once on the calling thread: while the
// answer is on its way when the request goes out, else after the request has ended. Work on the
// previous answer (writing a picture to disk) thus overlaps the wait for this one.
std::string fetchWithTimeoutWhile(const std::string& url, const std::function<void()>& whileWaiting);

// Waits until no request runs on its thread, at most `limit`; true when none runs. For an
// orderly exit and for tests.
bool waitForRequestThreads(std::chrono::milliseconds limit);

namespace detail {
// The timed runner behind fetchWithTimeout and fetch: runs `request` and waits for it at most
// timeoutSeconds (0: the default). A request abandoned at the limit is not finished and its
// error is WebError::Timeout.
HttpResult runTimedRequest(HttpRequest request, int timeoutSeconds);

// Runs every request on a request thread, as a transport that resolves host names on the calling
// thread needs; for tests of that path.
void setRequestThreadAlways(bool always);
}  // namespace detail

}  // namespace kopirel
