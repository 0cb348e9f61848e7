#pragma once
// A cpp-httplib server (httplib::Server or httplib::SSLServer) serving a loopback address
// (127.0.0.1 unless told) on a free port from a thread of its own, for the suites and benchmarks
// that need a plain server rather than the recording one. cpp-httplib 0.11 has no
// wait_until_ready(): start() binds first, listens on the thread and returns once the server runs.

#include <httplib.h>

#include <string>
#include <thread>
#include <utility>

namespace kopirel::test {

template <typename Server>
class HttplibThread {
public:
    template <typename... Args>
    explicit HttplibThread(Args&&... args) : server(std::forward<Args>(args)...) {}
    ~HttplibThread() {
        if (!thread.joinable()) return;
        server.stop();
        thread.join();
    }
    HttplibThread(const HttplibThread&) = delete;
    HttplibThread& operator=(const HttplibThread&) = delete;

    // Registers nothing: the handlers are set on `server` before this is called. When the address
    // cannot be bound, port stays at most 0 and nothing listens.
    void start(const std::string& host = "127.0.0.1") {
        port = server.bind_to_any_port(host);
        if (port <= 0) return;
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::yield();
    }

    Server server;
    int port = 0;

private:
    std::thread thread;
};

}  // namespace kopirel::test
