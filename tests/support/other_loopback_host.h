#pragma once
// A server on another loopback address than the one the recording server uses (127.0.0.2 by
// default), counting what arrives there: the place a redirect points to when a test checks that
// nothing is sent to another host. Shared by the web and the upload suites.

#include <httplib.h>

#include <atomic>
#include <string>
#include <utility>

#include "support/httplib_thread.h"

namespace kopirel::test {

class OtherLoopbackHost {
public:
    explicit OtherLoopbackHost(std::string address = "127.0.0.2") : host(std::move(address)) {
        const auto count = [this](const httplib::Request&, httplib::Response& response) {
            ++arrived;
            response.set_content("stolen", "text/plain");
            // Not kept alive, so that stopping the server need not wait for the client to close.
            response.set_header("Connection", "close");
        };
        http.server.Get(".*", count);
        http.server.Post(".*", count);
        http.start(host);
    }

    bool listening() const { return http.port > 0; }
    std::string url(const std::string& target) const {
        return "http://" + host + ":" + std::to_string(http.port) + target;
    }
    // Requests that arrived whole (a handler ran for them).
    int arrivals() const { return arrived.load(); }

private:
    std::string host;
    std::atomic<int> arrived{0};
    HttplibThread<httplib::Server> http;  // last: stopped before what its handlers use goes
};

}  // namespace kopirel::test
