#pragma once
// One request and its response as values, for callers that must know what became of a request
// that gave no answer: whether anything left the machine, whether the answer was lost on the way,
// or whether the server sent the request elsewhere. Runs on the same engine, time limit and
// thread rules as fetchWithTimeout (web/timed_request.h).

#include <string>

namespace kopirel {

enum class WebError {
    None,            // an answer arrived whole (whatever its status)
    InvalidRequest,  // the address or the method cannot be sent: nothing was sent
    NotSent,         // no connection could be made: nothing was sent
    Timeout,         // no whole answer within the time limit: whether the request arrived is unknown
    ConnectionLost,  // sent, and the answer was lost or cut: whether it was done is unknown
    TooLarge,        // the answer outgrew the engine's limits
    Redirect,        // a 3xx answer while redirects are not followed
    Stopped,         // the transfer was stopped before it ended
};

struct WebRequest {
    std::string url;  // "http://" is optional; "https://" chooses TLS
    std::string method = "GET";
    std::string body;
    std::string headers;     // complete header lines, each ending "\r\n"; the defaults fill the rest
    int timeoutSeconds = 0;  // 0: kDefaultRequestTimeoutSec
    bool followRedirects = true;
    // The request goes out at most once: on a connection of its own that is neither taken from
    // the kept-alive ones nor kept afterwards, so that the transport never sends it again after a
    // connection died under it (it does so only for a reused connection).
    bool sendOnce = false;
};

struct WebResponse {
    WebError error = WebError::None;
    long status = 0;       // the last answer's HTTP status; 0 when none arrived
    std::string headers;   // the last answer's header block, status line first
    std::string body;      // the body exactly as received; "" for a Redirect and on failure
    std::string location;  // Redirect: the absolute address the answer pointed to

    // An answer arrived whole with a 2xx status.
    bool ok() const { return error == WebError::None && status >= 200 && status < 300; }
};

// Runs the request (the shared cookie store, the system's default headers) and waits for it at
// most its time limit. Blocks the calling thread; any thread may call it.
WebResponse fetch(const WebRequest& request);

// A short Chinese (GBK) text for a log line: what became of the request.
std::string describeWebError(WebError error);

}  // namespace kopirel
