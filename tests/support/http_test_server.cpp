#include "support/http_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace kopirel::test {
namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string trimmed(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return std::string(text.substr(begin, end - begin));
}

// Splits "Name: value" into name and trimmed value; false when the line has no colon.
bool splitHeader(std::string_view line, std::string_view& name, std::string& value) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    name = line.substr(0, colon);
    value = trimmed(line.substr(colon + 1));
    return true;
}

const char* reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

}  // namespace

std::string RecordedRequest::method() const {
    return requestLine.substr(0, requestLine.find(' '));
}

std::string RecordedRequest::target() const {
    const std::size_t first = requestLine.find(' ');
    if (first == std::string::npos) return "";
    const std::size_t last = requestLine.rfind(' ');
    return requestLine.substr(first + 1, last > first ? last - first - 1 : std::string::npos);
}

std::string RecordedRequest::path() const {
    const std::string t = target();
    return t.substr(0, t.find('?'));
}

std::string RecordedRequest::header(std::string_view name) const {
    for (const std::string& line : headerLines) {
        std::string_view lineName;
        std::string value;
        if (splitHeader(line, lineName, value) && sameIgnoringCase(lineName, name)) return value;
    }
    return "";
}

bool RecordedRequest::hasHeader(std::string_view name) const {
    return headerCount(name) > 0;
}

std::size_t RecordedRequest::headerCount(std::string_view name) const {
    std::size_t count = 0;
    for (const std::string& line : headerLines) {
        std::string_view lineName;
        std::string value;
        if (splitHeader(line, lineName, value) && sameIgnoringCase(lineName, name)) ++count;
    }
    return count;
}

TestReply TestReply::text(std::string body, int status) {
    TestReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

TestReply TestReply::redirect(std::string location, int status) {
    TestReply reply;
    reply.status = status;
    reply.headerLines.push_back("Location: " + location);
    return reply;
}

TestReply TestReply::never() {
    TestReply reply;
    reply.kind = Kind::Never;
    return reply;
}

TestReply TestReply::dropped() {
    TestReply reply;
    reply.kind = Kind::DropBeforeReply;
    return reply;
}

TestReply TestReply::truncated(std::string wholeBody) {
    TestReply reply;
    reply.kind = Kind::DropMidBody;
    reply.body = std::move(wholeBody);
    return reply;
}

TestReply TestReply::endless(std::string chunk) {
    TestReply reply;
    reply.kind = Kind::Endless;
    reply.body = std::move(chunk);
    reply.closeConnection = true;
    return reply;
}

struct HttpTestServer::Connection {
    std::thread thread;
    std::atomic<bool> done{false};
};

HttpTestServer::HttpTestServer() {
    if (::pipe2(stopPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd < 0) throw std::runtime_error("socket failed");
    const int one = 1;
    ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd, 128) != 0) {
        throw std::runtime_error("bind/listen on 127.0.0.1 failed");
    }
    socklen_t length = sizeof address;
    ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    boundPort = ntohs(address.sin_port);
    acceptThread = std::thread([this] { acceptLoop(); });
}

HttpTestServer::~HttpTestServer() {
    // The pipe stays readable once written, so every poll below wakes up and ends its loop.
    const char byte = 'x';
    [[maybe_unused]] const ssize_t written = ::write(stopPipe[1], &byte, 1);
    acceptThread.join();
    std::vector<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard lock(mutex);
        connections.swap(live);
    }
    for (auto& connection : connections) connection->thread.join();
    ::close(listenFd);
    ::close(stopPipe[0]);
    ::close(stopPipe[1]);
}

std::string HttpTestServer::url(std::string_view target) const {
    return "http://" + hostAndPort() + std::string(target);
}

std::string HttpTestServer::hostAndPort() const {
    return "127.0.0.1:" + std::to_string(boundPort);
}

void HttpTestServer::handle(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex);
    handlers[path] = std::move(handler);
}

void HttpTestServer::reply(const std::string& path, TestReply reply) {
    handle(path, [reply](const RecordedRequest&) { return reply; });
}

std::vector<RecordedRequest> HttpTestServer::requests() const {
    std::lock_guard lock(mutex);
    return recorded;
}

std::string HttpTestServer::lastHeaderFor(const std::string& path, std::string_view name) const {
    std::lock_guard lock(mutex);
    for (auto it = recorded.rbegin(); it != recorded.rend(); ++it) {
        if (it->path() == path) return it->header(name);
    }
    return {};
}

std::size_t HttpTestServer::requestCount() const {
    std::lock_guard lock(mutex);
    return recorded.size();
}

bool HttpTestServer::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return recorded.size() >= count; });
}

std::size_t HttpTestServer::clientCloses() const {
    std::lock_guard lock(mutex);
    return closedByClient;
}

bool HttpTestServer::waitForClientCloses(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return closedByClient >= count; });
}

std::size_t HttpTestServer::endlessBytesSent() const {
    std::lock_guard lock(mutex);
    return endlessBytes;
}

std::size_t HttpTestServer::connectionCount() const {
    std::lock_guard lock(mutex);
    return acceptedCount;
}

void HttpTestServer::clearRequests() {
    std::lock_guard lock(mutex);
    recorded.clear();
}

HttpTestServer::Handler HttpTestServer::handlerFor(const std::string& path) const {
    std::lock_guard lock(mutex);
    auto found = handlers.find(path);
    if (found == handlers.end()) found = handlers.find("");
    if (found != handlers.end()) return found->second;
    return [](const RecordedRequest&) { return TestReply::text("not found", 404); };
}

void HttpTestServer::reapFinished() {
    std::vector<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard lock(mutex);
        auto split = std::partition(live.begin(), live.end(), [](const auto& c) { return !c->done; });
        std::move(split, live.end(), std::back_inserter(finished));
        live.erase(split, live.end());
    }
    for (auto& connection : finished) connection->thread.join();
}

void HttpTestServer::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Answers go out at once: no waiting for the client's delayed acknowledgement.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        reapFinished();
        auto connection = std::make_unique<Connection>();
        Connection* raw = connection.get();
        {
            std::lock_guard lock(mutex);
            ++acceptedCount;
            live.push_back(std::move(connection));
        }
        raw->thread = std::thread([this, fd, raw] {
            serve(fd);
            ::close(fd);
            raw->done = true;
        });
    }
}

void HttpTestServer::serve(int fd) {
    std::string buffer;
    // Waits for input on fd; false when the server stops first.
    auto waitReadable = [&] {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        for (;;) {
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0 && errno == EINTR) continue;
            return ready > 0 && fds[1].revents == 0;
        }
    };
    // Reads more bytes into buffer; false on end of stream, error or stop.
    auto readMore = [&] {
        if (!waitReadable()) return false;
        char chunk[16384];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(got));
        return true;
    };
    // Holds the answer back until the client closes (true) or the server stops (false); the time
    // limit ends the wait as well (false) when it is not negative.
    auto holdUntilClientCloses = [&](int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            int waitMs = -1;
            if (timeoutMs >= 0) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                if (left.count() <= 0) return false;
                waitMs = static_cast<int>(left.count());
            }
            pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
            const int ready = ::poll(fds, 2, waitMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0 || fds[1].revents != 0) return false;
            if (ready == 0) return false;
            char chunk[4096];
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0) {
                std::lock_guard lock(mutex);
                ++closedByClient;
                changed.notify_all();
                return true;
            }
        }
    };

    for (;;) {
        std::size_t headEnd;
        while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (!readMore()) return;
        }
        RecordedRequest request;
        std::size_t lineStart = 0;
        bool first = true;
        while (lineStart < headEnd) {
            std::size_t lineEnd = buffer.find("\r\n", lineStart);
            if (lineEnd > headEnd) lineEnd = headEnd;
            std::string line = buffer.substr(lineStart, lineEnd - lineStart);
            if (first) {
                request.requestLine = std::move(line);
                first = false;
            } else {
                request.headerLines.push_back(std::move(line));
            }
            lineStart = lineEnd + 2;
        }
        buffer.erase(0, headEnd + 4);
        const std::size_t bodyLength = std::strtoull(request.header("Content-Length").c_str(), nullptr, 10);
        while (buffer.size() < bodyLength) {
            if (!readMore()) return;
        }
        request.body = buffer.substr(0, bodyLength);
        buffer.erase(0, bodyLength);

        const Handler handler = handlerFor(request.path());
        const bool clientWantsClose = sameIgnoringCase(request.header("Connection"), "close");
        {
            std::lock_guard lock(mutex);
            recorded.push_back(request);
            changed.notify_all();
        }
        const TestReply reply = handler(request);

        if (reply.delay.count() > 0) {
            // A client that gives up during the delay is seen here; the answer is then dropped.
            if (holdUntilClientCloses(static_cast<int>(reply.delay.count()))) return;
            char byte;
            if (::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) return;
        }
        if (reply.kind == TestReply::Kind::Never) {
            holdUntilClientCloses(-1);
            return;
        }
        if (reply.kind == TestReply::Kind::DropBeforeReply) return;

        std::string head =
            "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
        if (reply.kind == TestReply::Kind::Endless) {
            // Ends when the client closes (the send fails) or the server stops.
            if (!sendAll(fd, head + "Connection: close\r\n\r\n") || reply.body.empty()) return;
            for (;;) {
                pollfd stop{stopPipe[0], POLLIN, 0};
                if (::poll(&stop, 1, 0) != 0) return;
                if (!sendAll(fd, reply.body)) return;
                std::lock_guard lock(mutex);
                endlessBytes += reply.body.size();
            }
        }
        head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        for (const std::string& line : reply.headerLines) head += line + "\r\n";
        const bool close = reply.closeConnection || clientWantsClose;
        if (close) head += "Connection: close\r\n";
        head += "\r\n";
        if (reply.kind == TestReply::Kind::DropMidBody) {
            sendAll(fd, head + reply.body.substr(0, reply.body.size() / 2));
            return;
        }
        if (!sendAll(fd, head + reply.body) || close) return;
    }
}

}  // namespace kopirel::test
