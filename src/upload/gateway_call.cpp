#include "upload/gateway_call.h"

#include "text/date_time.h"
#include "text/gbk.h"
#include "web/timed_request.h"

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
           (error.code == "7" || error.subCode.starts_with("accesscontrol."));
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
    for (const RequestParameter& p : parameters) utf8.push_back({p.name, gbkToUtf8(p.value)});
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

GatewayAnswer callGateway(std::string_view gateway, const AppCredential& credential, std::string_view session,
                          std::string_view method, const std::vector<RequestParameter>& parameters,
                          const std::vector<FormFile>& files) {
    const GatewayRequest request = buildGatewayPost(gateway, credential, session, method, parameters, files,
                                                    gatewayTimestamp(localNow()));
    if (request.url.empty()) return {};
    const std::string body = fetchWithTimeout(request.url, "POST", request.body, "", nullptr, "", 0,
                                              "Content-Type: " + request.contentType + "\r\n");
    return readGatewayAnswer(method, body);
}

}  // namespace kopirel
