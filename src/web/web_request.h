#pragma once
// The web layer's one request and response: a request as a value in, a response out with its
// status, headers, body and what became of a request that gave no answer (whether anything left
// the machine, whether the answer was lost on the way, whether the server sent the request
// elsewhere, and why no connection could be made). Every request of the system's own HTTP
// engine goes through fetch; fetchWithTimeout (web/timed_request.h) is a wrapper over it.
//
// The time limit: the transfer runs on the calling thread and ends itself at the limit; with a
// transport that resolves host names on the calling thread it runs on a thread of its own
// instead, which the caller leaves at the limit.

#include <functional>
#include <string>

namespace kopirel {

inline constexpr int kDefaultRequestTimeoutSec = 90;

enum class WebError {
    None,            // an answer arrived whole (whatever its status)
    InvalidRequest,  // the address or the method cannot be sent: nothing was sent
    NotSent,         // no connection could be made: nothing was sent (see NotSentReason)
    Timeout,         // no whole answer within the time limit: whether the request arrived is unknown
    ConnectionLost,  // sent, and the answer was lost or cut: whether it was done is unknown
    TooLarge,        // the answer outgrew the engine's limits
    Redirect,        // a 3xx answer while redirects are not followed
    Stopped,         // the transfer was stopped before it ended
};

// Why no connection could be made, for WebError::NotSent; None for every other error.
enum class NotSentReason {
    None,
    NoSuchHost,  // the host name (or the proxy's) does not resolve
    Refused,     // the host refused the connection (nothing listens on its port)
    TlsFailed,   // the secure connection could not be set up or its certificate was refused
    TimedOut,    // the time limit ran out before a connection stood
    Other,       // no transfer could be set up on this machine
};

struct WebRequest {
    std::string url;             // "http://" is optional; "https://" chooses TLS
    std::string method = "GET";  // GET or POST in any letter case; anything else is not sent
    std::string body;            // sent with a POST only
    std::string headers;         // complete header lines, each ending "\r\n"; the defaults fill the rest
    // "name=value; name=value" on a Cookie line of its own; when given, the shared cookie store
    // is left out of the request (neither read nor fed).
    std::string cookies;
    bool wantCookies = false;  // fill WebResponse::newCookies
    std::string proxy;         // "host:port" for http addresses; blank means a direct connection
    std::string userName;      // credentials for a server that asks for them; blank means none
    std::string password;
    int timeoutSeconds = 0;  // 0: kDefaultRequestTimeoutSec
    bool followRedirects = true;
    // The request goes out at most once: on a connection of its own that is neither taken from
    // the kept-alive ones nor kept afterwards, so that the transport never sends it again after a
    // connection died under it (it does so only for a reused connection).
    bool sendOnce = false;
    // Called exactly once on the calling thread: while the answer is on its way when the request
    // goes out, else after the request has ended. Work on the previous answer (writing a picture
    // to disk) thus overlaps the wait for this one.
    std::function<void()> whileWaiting;
};

struct WebResponse {
    WebError error = WebError::None;
    NotSentReason notSent = NotSentReason::None;  // why, when error is NotSent
    long status = 0;                              // the last answer's HTTP status; 0 when none arrived
    std::string headers;                          // the last answer's header block, status line first
    std::string body;        // the body exactly as received; "" for a Redirect and on failure
    std::string location;    // Redirect: the absolute address the answer pointed to
    std::string newCookies;  // "name=value; ..." the answer set, when the request asked for them

    // An answer arrived whole, whatever its status.
    bool answered() const { return error == WebError::None; }
    // An answer arrived whole with a 2xx status.
    bool ok() const { return answered() && status >= 200 && status < 300; }
};

// Runs the request (the system's default headers, the shared cookie store unless the request
// brings cookies) and waits for it at most its time limit. A request that fails before it is
// sent returns at once. An abandoned request is stopped and can never write anything the caller
// sees. Blocks the calling thread; any thread may call it.
WebResponse fetch(WebRequest request);

// A short Chinese (GBK) text for a log line: what became of the request.
std::string describeWebError(WebError error);

// A short Chinese (GBK) text for a log line saying why a response brought nothing to read:
// the failure (for a connection that could not be made, why not), or for an answer its HTTP
// status when it is not 2xx, or that its body is empty. "" for a 2xx answer with a body.
std::string describeFailure(const WebResponse& response, int timeoutSeconds = 0);

}  // namespace kopirel
