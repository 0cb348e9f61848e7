#include "web/web_request.h"

#include <utility>

#include "web/curl_transfer.h"
#include "web/http_request.h"
#include "web/timed_request.h"

namespace kopirel {

WebResponse fetch(const WebRequest& request) {
    HttpRequest http;
    http.url = request.url;
    http.method = request.method;
    http.body = request.body;
    http.extraHeaders = request.headers;
    http.wantHeaders = true;
    http.maxHeaderBytes = detail::kMaxResponseHeaderBytes;
    http.followRedirects = request.followRedirects;
    http.sendOnce = request.sendOnce;
    HttpResult result = detail::runTimedRequest(std::move(http), request.timeoutSeconds);

    WebResponse response;
    response.error = result.error;
    response.status = result.status;
    response.headers = std::move(result.rawHeaders);
    response.location = std::move(result.location);
    if (result.finished) response.body = std::move(result.body);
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

}  // namespace kopirel
