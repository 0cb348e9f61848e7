#include "web/web_request.h"

#include <utility>

#include "web/curl_transfer.h"
#include "web/http_request.h"
#include "web/timed_request.h"

namespace kopirel {

WebResponse fetch(WebRequest request) {
    bool ran = false;
    const std::function<void()> whileWaiting = std::move(request.whileWaiting);
    HttpRequest http;
    http.url = std::move(request.url);
    http.method = std::move(request.method);
    http.body = std::move(request.body);
    http.cookies = std::move(request.cookies);
    http.wantCookies = request.wantCookies;
    http.proxy = std::move(request.proxy);
    http.extraHeaders = std::move(request.headers);
    http.userName = std::move(request.userName);
    http.password = std::move(request.password);
    http.wantHeaders = true;
    http.maxHeaderBytes = detail::kMaxResponseHeaderBytes;
    http.followRedirects = request.followRedirects;
    http.sendOnce = request.sendOnce;
    if (whileWaiting) {
        http.whileWaiting = [&ran, &whileWaiting] {
            ran = true;
            whileWaiting();
        };
    }
    HttpResult result = detail::runTimedRequest(std::move(http), request.timeoutSeconds);
    // A request that never went out (a bad address, no connection) still runs it, afterwards.
    if (whileWaiting && !ran) whileWaiting();

    WebResponse response;
    response.error = result.error;
    response.notSent = result.notSent;
    response.status = result.status;
    response.headers = std::move(result.rawHeaders);
    response.location = std::move(result.location);
    if (result.finished) {
        response.body = std::move(result.body);
        response.newCookies = std::move(result.newCookies);
    }
    return response;
}

std::string describeWebError(WebError error) {
    switch (error) {
        case WebError::None:
            return "已收到应答";
        case WebError::InvalidRequest:
            return "请求地址或方法无效，请求没有发出";
        case WebError::NotSent:
            return "连接不上服务器，请求没有发出";
        case WebError::Timeout:
            return "规定时间内没有收到完整应答";
        case WebError::ConnectionLost:
            return "连接在应答前断开";
        case WebError::TooLarge:
            return "应答过大，已放弃";
        case WebError::Redirect:
            return "服务器要求转到其他地址，已拒绝";
        case WebError::Stopped:
            return "请求已中止";
    }
    return "请求失败";
}

std::string describeFailure(const WebResponse& response, int timeoutSeconds) {
    std::string noAnswer =
        std::to_string(timeoutSeconds > 0 ? timeoutSeconds : kDefaultRequestTimeoutSec) + "秒内没有应答";
    switch (response.error) {
        case WebError::None:
            if (response.status < 200 || response.status >= 300)
                return "服务器应答 HTTP 状态 " + std::to_string(response.status);
            return response.body.empty() ? "服务器的应答为空" : "";
        case WebError::Timeout:
            return noAnswer;
        case WebError::NotSent:
            switch (response.notSent) {
                case NotSentReason::NoSuchHost:
                    return "找不到服务器";
                case NotSentReason::Refused:
                    return "连接被拒绝";
                case NotSentReason::TlsFailed:
                    return "安全连接失败";
                case NotSentReason::TimedOut:
                    return noAnswer;
                case NotSentReason::None:
                case NotSentReason::Other:
                    break;
            }
            break;
        default:
            break;
    }
    return describeWebError(response.error);
}

}  // namespace kopirel
