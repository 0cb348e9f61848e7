#pragma once
// A loopback HTTP/1.1 server for tests that talk to the network.
//
// It listens on 127.0.0.1 on a free port from the moment it is constructed, and records every
// request exactly as it arrived: the request line and the header lines byte for byte and in their
// order, and the body. A test registers a handler per path (the target without its query); the
// handler returns a TestReply that says what to answer: a status with header lines (Set-Cookie,
// Location, ...) and a body, after an optional delay, or never, or by dropping the connection
// before or in the middle of the body. Connections are kept alive unless the reply says otherwise.
//
//   kopirel::test::HttpTestServer server;
//   server.handle("/a", [](const RecordedRequest&) { return TestReply::text("hello"); });
//   ... fetch server.url("/a?b=1") ...
//   EXPECT_EQ(server.requests().at(0).requestLine, "GET /a?b=1 HTTP/1.1");
//
// Destroying the server ends every waiting answer, closes every connection and joins its threads.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kopirel::test {

struct RecordedRequest {
    std::string requestLine;               // "GET /a?b=1 HTTP/1.1", without the line end
    std::vector<std::string> headerLines;  // "Name: value" as sent, in order, without line ends
    std::string body;                      // the bytes announced by Content-Length

    std::string method() const;  // "GET"
    std::string target() const;  // "/a?b=1" (or the absolute address a proxy is asked for)
    std::string path() const;    // the target without its query: "/a"
    // The value of the first header line with this name (letter case ignored), trimmed; "" if none.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
    // How many header lines carry this name (letter case ignored).
    std::size_t headerCount(std::string_view name) const;
};

struct TestReply {
    enum class Kind {
        Normal,           // answer as described
        Never,            // send nothing; wait until the client closes or the server stops
        DropBeforeReply,  // close the connection without a byte of answer
        DropMidBody,      // send the head announcing the whole body, half of the body, then close
        Endless,          // a head without length, then `body` over and over until the client closes
    };

    int status = 200;
    std::vector<std::string> headerLines;  // extra header lines without line ends
    std::string body;
    Kind kind = Kind::Normal;
    std::chrono::milliseconds delay{0};  // waited before answering (ended early when the server stops)
    bool closeConnection = false;        // send "Connection: close" and close after the answer

    static TestReply text(std::string body, int status = 200);
    static TestReply redirect(std::string location, int status = 302);
    static TestReply never();
    static TestReply dropped();
    static TestReply truncated(std::string wholeBody);
    static TestReply endless(std::string chunk);
};

class HttpTestServer {
public:
    using Handler = std::function<TestReply(const RecordedRequest&)>;

    HttpTestServer();  // every path answers 404 until a handler is registered
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int port() const { return boundPort; }
    // "http://127.0.0.1:PORT" followed by target.
    std::string url(std::string_view target = "/") const;
    // "127.0.0.1:PORT", e.g. for a proxy setting.
    std::string hostAndPort() const;

    // Handler for one path (the target without its query); path "" handles every other path.
    // Handlers run on the connection's own thread, several at a time.
    void handle(const std::string& path, Handler handler);
    // Shorthand for a handler that always gives the same reply.
    void reply(const std::string& path, TestReply reply);

    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    // The header `name` of the last request for `path` ("" when there was none, or it had none).
    std::string lastHeaderFor(const std::string& path, std::string_view name) const;
    // Waits until at least `count` requests have been recorded; false when the limit passes.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds limit) const;
    // Connections that the client closed while an answer was held back (Kind::Never or a delay).
    std::size_t clientCloses() const;
    bool waitForClientCloses(std::size_t count, std::chrono::milliseconds limit) const;
    // Connections accepted so far.
    std::size_t connectionCount() const;
    // Body bytes sent by Endless replies so far.
    std::size_t endlessBytesSent() const;
    void clearRequests();

private:
    struct Connection;
    void acceptLoop();
    void serve(int fd);
    Handler handlerFor(const std::string& path) const;
    void reapFinished();

    int listenFd = -1;
    int stopPipe[2] = {-1, -1};
    int boundPort = 0;
    std::thread acceptThread;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::map<std::string, Handler> handlers;
    std::vector<RecordedRequest> recorded;
    std::size_t closedByClient = 0;
    std::size_t acceptedCount = 0;
    std::size_t endlessBytes = 0;
    std::vector<std::unique_ptr<Connection>> live;
};

}  // namespace kopirel::test
