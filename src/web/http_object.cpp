/*
 * Sends one HTTP request through a libcurl transfer and blocks until it ends. Address, proxy,
 * header lines, limits and method are all set first, because run() acts on what the transfer then
 * holds. After a successful run the cookies are read from the header block and the body is handed
 * over; each failure returns an empty string and leaves newCookiesOut untouched.
 */
#include "web/http_object.h"

#include "text/gbk.h"
#include "web/curl_transfer.h"
#include "web/http_request.h"
#include "web/http_text.h"

namespace kopirel {

int httpObjectPhaseLimitMs(int timeoutSeconds) {
    // Negative values take the default just as 0 does.
    return timeoutSeconds > 0 ? timeoutSeconds * 1000 : kHttpObjectTimeoutMs;
}

std::string fetchViaHttpObject(const std::string& url, const std::string& method, const std::string& body,
                               const std::string& cookies, std::string* newCookiesOut,
                               const std::string& proxy, int timeoutSeconds, const std::string& proxyUser,
                               const std::string& proxyPassword, const std::string& referrer) {
    if (url.empty()) return "";
    const std::string verb = method.empty() ? "GET" : method;
    const std::string address = detail::encodeBlanks(url);

    const std::shared_ptr<detail::CurlTransfer> holder = detail::acquireTransfer(false);
    detail::CurlTransfer& transfer = *holder;
    if (!transfer.valid()) return "";
    transfer.setCommonOptions();
    CURL* easy = transfer.easy();
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());

    if (!proxy.empty()) {
        const std::string proxyAddress = gbkContains(proxy, "://") ? proxy : "http://" + proxy;
        curl_easy_setopt(easy, CURLOPT_PROXY, proxyAddress.c_str());
        // A header name with nothing after its colon tells libcurl to leave that header out.
        transfer.proxyHeaders().append("Proxy-Connection:");
        if (!proxyUser.empty()) {
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxyUser.c_str());
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxyPassword.c_str());
            curl_easy_setopt(easy, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
        }
    }

    detail::HeaderList& headers = transfer.headers();
    headers.append(detail::curlHeaderLine("Referer: " + (referrer.empty() ? url : referrer)));
    headers.append(kDefaultAcceptLine);
    headers.append(kDefaultAcceptLanguageLine);
    headers.append(kDefaultContentTypeLine);
    if (!cookies.empty()) headers.append(detail::curlHeaderLine("Cookie: " + cookies));

    // One limit per phase: name resolution and connecting share the connect limit; sending and
    // receiving end when no byte moves for the whole limit.
    const int limitMs = httpObjectPhaseLimitMs(timeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limitMs));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // libcurl takes this time in whole seconds, so the milliseconds are rounded up: 15000 gives
    // 15999 / 1000 = 15.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>((limitMs + 999) / 1000));

    const bool isGet = equalsIgnoreAsciiCase(verb, "GET");
    if (!isGet && !body.empty()) {
        // The size goes first: libcurl copies that many bytes in the next call, and without it
        // would stop at the first zero byte.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.data());
        curl_easy_setopt(easy, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
    }
    // libcurl writes GET by itself, and POST once a body is set. Otherwise only the word in the
    // request line is replaced: "get" goes out in lower case, and "POST" without a body is sent
    // with no body.
    if (verb != "GET" && !(verb == "POST" && !body.empty())) {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.c_str());
    }

    if (transfer.run() != CURLE_OK) return "";
    if (newCookiesOut != nullptr) appendSetCookiePairs(transfer.headerBlock(), *newCookiesOut);
    return transfer.takeBody();
}

}  // namespace kopirel
