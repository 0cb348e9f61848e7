#include "upload/gateway_call.h"

#include "text/date_time.h"
#include "text/gbk.h"
#include "web/web_request.h"

namespace kopirel {

std::string GatewayError::describe() const {
    std::string out = "code=" + code;
    if (!msg.empty()) out += " msg=" + msg;
    if (!subCode.empty()) out += " sub_code=" + subCode;
    if (!subMsg.empty()) out += " sub_msg=" + subMsg;
    return out;
}

bool GatewayAnswer::callLimited() const {
    return outcome == GatewayOutcome::PlatformError &&
           (error.code == "7" || error.subCode.starts_with("accesscontrol.") ||
            error.subCode == "isp.call-limited");
}

bool GatewayAnswer::retryLater() const {
    if (outcome != GatewayOutcome::PlatformError || callLimited()) return false;
    return error.subCode.starts_with("isp.") || error.code == "10";
}

bool GatewayAnswer::unknownWhetherDone() const {
    if (outcome == GatewayOutcome::NoAnswer) return true;
    return outcome == GatewayOutcome::PlatformError && error.subCode.starts_with("isp.") &&
           error.subCode.find("timeout") != std::string::npos;
}

bool GatewayAnswer::sessionInvalid() const {
    return outcome == GatewayOutcome::PlatformError &&
           (error.code == "26" || error.code == "27" || error.subCode == "invalid-sessionkey" ||
            error.subCode == "session-expired");
}

GatewayRequest buildGatewayPost(std::string_view gateway, const AppCredential& credential,
                                std::string_view session, std::string_view method,
                                const std::vector<RequestParameter>& parameters,
                                const std::vector<FormFile>& files, std::string_view timestamp) {
    std::vector<RequestParameter> utf8;
    utf8.reserve(parameters.size() + 1);
    for (const RequestParameter& p : parameters) utf8.push_back({p.name, gb18030ToUtf8(p.value)});
    utf8.push_back({"session", std::string(session)});
    const std::vector<RequestParameter> signedParameters =
        signedGatewayParameters(credential, method, std::move(utf8), timestamp, "json");
    GatewayRequest request;
    if (signedParameters.empty()) return request;
    request.url = std::string(gateway);
    if (request.url.ends_with('?')) request.url.pop_back();
    std::vector<FormField> fields;
    fields.reserve(signedParameters.size());
    for (const RequestParameter& p : signedParameters) fields.push_back({p.name, p.value});
    if (files.empty()) {
        request.body = urlEncodedForm(fields);
        request.contentType = "application/x-www-form-urlencoded;charset=utf-8";
    } else {
        const std::string boundary = multipartBoundary(fields, files);
        request.body = multipartBody(fields, files, boundary);
        request.contentType = "multipart/form-data; boundary=" + boundary;
    }
    return request;
}

GatewayAnswer readGatewayAnswer(std::string_view method, std::string_view body) {
    GatewayAnswer answer;
    const std::optional<JsonValue> json = parseJson(body);
    if (!json || !json->isObject()) return answer;
    const JsonValue& error = (*json)["error_response"];
    if (error.isObject()) {
        answer.outcome = GatewayOutcome::PlatformError;
        answer.error = {validGbk(utf8ToGbk(error["code"].text())), validGbk(utf8ToGbk(error["msg"].text())),
                        validGbk(utf8ToGbk(error["sub_code"].text())),
                        validGbk(utf8ToGbk(error["sub_msg"].text()))};
        return answer;
    }
    // "taobao.item.add" -> "item_add_response"
    std::string name(method.starts_with("taobao.") ? method.substr(7) : method);
    for (char& c : name) {
        if (c == '.') c = '_';
    }
    const JsonValue& response = (*json)[name + "_response"];
    if (!response.isObject()) return answer;
    answer.outcome = GatewayOutcome::Ok;
    answer.response = response;
    return answer;
}

namespace {

// The answer to the gateway's `method` from what the web layer returned.
GatewayAnswer gatewayAnswerOf(std::string_view method, const WebResponse& response) {
    GatewayAnswer answer;
    switch (response.error) {
        case WebError::None:
            answer = readGatewayAnswer(method, response.body);
            if (answer.outcome == GatewayOutcome::NoAnswer)
                answer.transport = "网关的应答无法识别（HTTP " + std::to_string(response.status) + "）";
            return answer;
        case WebError::InvalidRequest:
        case WebError::NotSent:
            answer.outcome = GatewayOutcome::NotSent;
            break;
        case WebError::Redirect:
            answer.outcome = GatewayOutcome::Redirected;
            answer.transport = describeWebError(response.error) + "：" + validGbk(response.location);
            return answer;
        case WebError::Timeout:
        case WebError::ConnectionLost:
        case WebError::TooLarge:
        case WebError::Stopped:
            answer.outcome = GatewayOutcome::NoAnswer;
            break;
    }
    answer.transport = describeWebError(response.error);
    return answer;
}

}  // namespace

GatewayAnswer callGateway(std::string_view gateway, const AppCredential& credential, std::string_view session,
                          std::string_view method, const std::vector<RequestParameter>& parameters,
                          const std::vector<FormFile>& files, GatewayCallKind kind) {
    const GatewayRequest request = buildGatewayPost(gateway, credential, session, method, parameters, files,
                                                    gatewayTimestamp(beijingNow()));
    if (request.url.empty()) {
        GatewayAnswer answer;
        answer.outcome = GatewayOutcome::NotSent;
        answer.transport = "应用的 App Key 或 App Secret 为空，请求没有发出";
        return answer;
    }
    WebRequest web;
    web.url = request.url;
    web.method = "POST";
    web.body = request.body;
    web.headers = "Content-Type: " + request.contentType + "\r\n";
    web.followRedirects = false;
    web.sendOnce = kind == GatewayCallKind::Creates;
    return gatewayAnswerOf(method, fetch(web));
}

}  // namespace kopirel
