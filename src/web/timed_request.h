#pragma once
// The timed runner behind fetch (web/web_request.h): the caller waits for a request at most a
// time limit. The transfer runs on the calling thread and ends itself at the limit; with a
// transport that resolves host names on the calling thread it runs on a thread of its own
// instead, which the caller leaves at the limit. fetchWithTimeout is the positional form of
// fetch, where an empty text stands for every failure.

#include <chrono>
#include <string>

#include "web/web_request.h"

namespace kopirel {

struct HttpRequest;
struct HttpResult;

// fetch with the inputs in this order, returning the response body, or empty bytes when the
// request failed or did not finish within timeoutSeconds (0 means kDefaultRequestTimeoutSec).
// Passing newCookiesOut / rawHeadersOut asks for the cookies the response sets / its raw header
// block; they are written only when the body is returned, and both are left empty when the
// header block is longer than kHeaderBufferBytes. A caller that must know why nothing came uses
// fetch.
std::string fetchWithTimeout(const std::string& url, const std::string& method = "",
                             const std::string& body = "", const std::string& cookies = "",
                             std::string* newCookiesOut = nullptr, const std::string& proxy = "",
                             int timeoutSeconds = 0, const std::string& extraHeaders = "",
                             const std::string& userName = "", const std::string& password = "",
                             std::string* rawHeadersOut = nullptr);

// Waits until no request runs on its thread, at most `limit`; true when none runs. For an
// orderly exit and for tests.
bool waitForRequestThreads(std::chrono::milliseconds limit);

namespace detail {
// The timed runner behind fetch: runs `request` and waits for it at most
// timeoutSeconds (0: the default). A request abandoned at the limit is not finished and its
// error is WebError::Timeout.
HttpResult runTimedRequest(HttpRequest request, int timeoutSeconds);

// Runs every request on a request thread, as a transport that resolves host names on the calling
// thread needs; for tests of that path.
void setRequestThreadAlways(bool always);
}  // namespace detail

}  // namespace kopirel
