#pragma once
// One call of the open platform's gateway on behalf of the seller's shop: a signed POST with the
// shop's session, answers asked for in JSON. Text parameters are GBK (or GB18030, its superset,
// for a document that holds characters GBK lacks) and go out as UTF-8; a call
// with a picture is sent as multipart/form-data, and the picture's parameter is left out of the
// signature as the platform documents. Error answers are read into code/msg/sub_code/sub_msg.

#include <string>
#include <string_view>
#include <vector>

#include "core/model.h"
#include "download/gateway_request.h"
#include "upload/form_encoding.h"
#include "upload/json_value.h"

namespace kopirel {

// The platform's error answer; texts GBK.
struct GatewayError {
    std::string code;
    std::string msg;
    std::string subCode;
    std::string subMsg;

    // "code=7 msg=App Call Limited sub_code=... sub_msg=..." (the parts that are there).
    std::string describe() const;
};

enum class GatewayOutcome {
    Ok,             // the method's answer
    PlatformError,  // an error answer: nothing was done (but see GatewayAnswer::unknownWhetherDone)
    NoAnswer,       // sent, no answer or one that cannot be read: whether it was done is unknown
    NotSent,        // nothing left the machine (no connection, no usable credential): safe to call again
    Redirected,     // the gateway answered with a redirect, which is not followed: the call failed
};

struct GatewayAnswer {
    GatewayOutcome outcome = GatewayOutcome::NoAnswer;
    JsonValue response;     // Ok: the "<method>_response" object (texts still UTF-8)
    GatewayError error;     // PlatformError
    std::string transport;  // NoAnswer, NotSent, Redirected: why there was no answer (GBK, for the log)

    bool callLimited() const;     // the platform's call-limit answers: wait and call again
    bool sessionInvalid() const;  // a missing, invalid or expired session
    // The platform's own service was busy or failed ("isp." sub codes, code 10 "Service currently
    // unavailable"): the same call may succeed later. False for the call-limit answers.
    bool retryLater() const;
    // Whether the call may have been carried out although no Ok answer came: NoAnswer, and error
    // answers that say the platform's back end timed out ("isp.*timeout*"), which it may have
    // finished after the gateway stopped waiting.
    bool unknownWhetherDone() const;
};

// How a call may be sent. One that creates something (an item, a picture) is sent at most once,
// on a connection of its own: the transport resends a request on a kept-alive connection that
// died before the answer, and a second copy would make a second item.
enum class GatewayCallKind {
    Creates,  // sent at most once
    Reads,    // reads or changes in place: the transport may send it again on a fresh connection
};

// The request's body, content type and the text of its form, for the transport and for tests.
struct GatewayRequest {
    std::string url;  // the gateway without its trailing "?"
    std::string body;
    std::string contentType;  // the Content-Type header's value
};

// Builds the POST of `method` for `session` with the GBK parameters and the files, signed for the
// time `timestamp`. Empty url when the credential is incomplete.
GatewayRequest buildGatewayPost(std::string_view gateway, const AppCredential& credential,
                                std::string_view session, std::string_view method,
                                const std::vector<RequestParameter>& parameters,
                                const std::vector<FormFile>& files, std::string_view timestamp);

// Reads the answer body of `method` ("taobao.item.add" answers "item_add_response").
GatewayAnswer readGatewayAnswer(std::string_view method, std::string_view body);

// Sends the POST for the gateway's time now (beijingNow) and reads its answer, on the calling
// thread with the web layer's 90-second limit. Redirects are not followed.
GatewayAnswer callGateway(std::string_view gateway, const AppCredential& credential, std::string_view session,
                          std::string_view method, const std::vector<RequestParameter>& parameters,
                          const std::vector<FormFile>& files = {},
                          GatewayCallKind kind = GatewayCallKind::Creates);

}  // namespace kopirel
