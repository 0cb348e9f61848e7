#pragma once
// The second way to fetch an address: one synchronous request on the calling thread with the
// header order of a scripted HTTP request object and one time limit per phase.

#include <string>

namespace kopirel {

inline constexpr int kHttpObjectTimeoutMs = 15000;

// The limit of each phase (name resolution, connecting, sending, receiving) in milliseconds:
// timeoutSeconds x 1000, or kHttpObjectTimeoutMs when timeoutSeconds is 0.
int httpObjectPhaseLimitMs(int timeoutSeconds);

// Fetches `url` with `method` ("" means "GET"), sending the headers Referer (`referrer`, else the
// address), the default Accept, "Accept-Language: zh-cn", the form Content-Type (also on a GET)
// and, when given, Cookie, in that order. The shared cookie store takes no part. Returns the
// response body of whatever status, or empty bytes when the transfer fails or a phase runs out of
// time. When newCookiesOut is passed, the cookies the response sets are appended to it (joined
// by "; " to what it holds). Blocks the calling thread; any thread may call it.
std::string fetchViaHttpObject(const std::string& url, const std::string& method = "",
                               const std::string& body = "", const std::string& cookies = "",
                               std::string* newCookiesOut = nullptr, const std::string& proxy = "",
                               int timeoutSeconds = 0, const std::string& proxyUser = "",
                               const std::string& proxyPassword = "", const std::string& referrer = "");

}  // namespace kopirel
