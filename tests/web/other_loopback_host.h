#pragma once
// A server on another loopback address than the one the recording server uses (127.0.0.2 by
// default), counting what arrives there: the place a redirect points to when a test checks that
// nothing is sent to another host. Shared by the web and the upload suites.

#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

namespace kopirel::test {

class OtherLoopbackHost {
public:
    explicit OtherLoopbackHost(const std::string& address = "127.0.0.2") : host(address) {
        const auto count = [this](const httplib::Request&, httplib::Response& response) {
            ++arrived;
            response.set_content("stolen", "text/plain");
            // Not kept alive, so that stopping the server need not wait for the client to close.
            response.set_header("Connection", "close");
        };
        server.Get(".*", count);
        server.Post(".*", count);
        boundPort = server.bind_to_any_port(host);
        if (boundPort <= 0) return;
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::yield();
    }
    ~OtherLoopbackHost() {
        if (!thread.joinable()) return;
        server.stop();
        thread.join();
    }
    OtherLoopbackHost(const OtherLoopbackHost&) = delete;
    OtherLoopbackHost& operator=(const OtherLoopbackHost&) = delete;

    bool listening() const { return boundPort > 0; }
    std::string url(const std::string& target) const {
        return "http://" + host + ":" + std::to_string(boundPort) + target;
    }
    // Requests that arrived whole (a handler ran for them).
    int arrivals() const { return arrived.load(); }

private:
    std::string host;
    httplib::Server server;
    int boundPort = 0;
    std::atomic<int> arrived{0};
    std::thread thread;
};

}  // namespace kopirel::test
