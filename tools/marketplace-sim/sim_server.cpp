/*
 * Answers HTTP requests on loopback addresses as a simulated marketplace with shops, item pages,
 * pictures, login and platform calls. The handler made in start() passes a request to dispatch,
 * which picks the answer by path, then holds it until the configured latency has passed and may
 * log it. Faults are drawn from a seed and a count of attempts per key. Worker threads share
 * counters, attempts and login tokens under stateMutex; the logs and the pauses have mutexes of
 * their own. Addresses are built from the bound port, so they are usable only after start();
 * stop() joins the listeners before it writes the log.
 */
#include "sim_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>

#include "sim_gateway.h"
#include "sim_pages.h"
#include "sim_pictures.h"
#include "sim_text.h"

namespace kopirel::sim {

namespace {

// Set by serveLogin and looked for by loggedInUser.
const char* kLoginCookie = "market_login";

// Works on the raw target, so the text is still percent-encoded when it goes to parsePairs:
// "/search.htm?scid=5" gives "scid=5", and a target without '?' gives "".
std::string queryOf(const httplib::Request& request) {
    std::size_t mark = request.target.find('?');
    return mark == std::string::npos ? std::string() : request.target.substr(mark + 1);
}

std::string hostWithoutPort(const std::string& host) {
    std::size_t colon = host.rfind(':');
    return colon == std::string::npos ? host : host.substr(0, colon);
}

// A rough test for digits and dots, enough for serveLogin to tell a bare address from a host name;
// it does not check that the address is well formed.
bool isIpAddress(const std::string& host) {
    return !host.empty() && host.find_first_not_of("0123456789.") == std::string::npos;
}

// "shop12.shop.test:8080" -> 12; 0 when the host does not name a shop.
int shopFromHost(const std::string& hostHeader) {
    std::string host = hostWithoutPort(hostHeader);
    std::string label = host.substr(0, host.find('.'));
    // At least one character must follow "shop", and the next test wants digits there, so
    // "shopping.test" names no shop. The limit of six digits keeps stoi within range.
    if (label.size() <= 4 || label.compare(0, 4, "shop") != 0) return 0;
    std::string digits = label.substr(4);
    if (digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoi(digits);
}

// At most nine digits, so stoi cannot overflow. Zero gives the fallback too: "0", "-3" and "2x"
// with a fallback of 1 all read as 1.
int readPositive(const std::string& text, int fallback) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return fallback;
    int value = std::stoi(text);
    return value > 0 ? value : fallback;
}

std::string lowerExtension(const std::string& name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = name.substr(dot + 1);
    // The cast to unsigned char is needed because tolower is undefined for a negative char, such
    // as a byte of a UTF-8 name.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

// The catalogue is built from the member, since `opts` has been moved from by then. Members are
// initialised in the order of their declaration, so `options` must be declared before `catalog`.
MarketplaceServer::MarketplaceServer(Options opts) : options(std::move(opts)), catalog(options) {}

MarketplaceServer::~MarketplaceServer() {
    stop();
}

// Binds first, then listens on a thread of its own, and returns true once connections are
// accepted. It returns false when an address cannot be bound or the main listener ends before it
// runs.
bool MarketplaceServer::start() {
    server = std::make_unique<httplib::Server>();
    // Latency and slow pictures are waited out on the worker thread, and a kept-alive connection
    // holds its worker as well, so the size of the pool limits how many clients are served at
    // once.
    server->new_task_queue = [] { return new httplib::ThreadPool(64); };
    // Uploads carry pictures: the platform's own size check answers a picture above 3 MB.
    server->set_payload_max_length(16 << 20);
    // Kept-alive answers go out at once: without this, Nagle and delayed ACKs add ~40 ms to each.
    server->set_tcp_nodelay(true);
    // Connections stay open as long as the client keeps them, as a marketplace's front servers do;
    // the library's default closes every fifth answer's connection, which makes the client connect
    // again.
    server->set_keep_alive_max_count(std::numeric_limits<std::size_t>::max());
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        // The latency is counted from the request's arrival: the time spent building the answer is
        // part of it, not added to it.
        const auto arrival = std::chrono::steady_clock::now();
        dispatch(request, response);
        // The simulator's own pages are neither delayed nor logged, so looking at them does not
        // disturb a measurement.
        if (request.path.rfind("/_sim/", 0) == 0) return;
        pauseUntil(arrival + std::chrono::milliseconds(options.latencyMs));
        if (options.requestLog.empty()) return;
        // Wall-clock times, so that the log lines up with other programs' clocks.
        const auto answerWall = std::chrono::system_clock::now();
        // The arrival is the answer's wall time less the elapsed steady time, so a clock change
        // during the request cannot distort its length: an answer at 1,000,000 µs after 40 ms
        // gives 960,000.
        const auto arrivalWall = answerWall - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                                  std::chrono::steady_clock::now() - arrival);
        auto micros = [](std::chrono::system_clock::time_point t) {
            return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
        };
        std::lock_guard<std::mutex> lock(requestLogMutex);
        // Entries stay in memory until stop() writes them out, so that no file is written while
        // requests are being timed.
        requestLog.push_back(
            {micros(arrivalWall), micros(answerWall), request.remote_port, request.method, request.target});
    };
    server->Get(".*", handler);
    // POST bodies are read here rather than by the library, whose own reading (compiled into the
    // shared library, so no define changes it) refuses a url-encoded form above 8 KB with 413: a
    // filled item document is a form parameter of tens of kilobytes. The payload limit still holds.
    server->Post(".*", [handler](const httplib::Request& request, httplib::Response& response,
                                 const httplib::ContentReader& reader) {
        // The request is const and arrives without its body, so a copy is filled in and handed to
        // the handler, which then sees a complete request as it does for GET.
        httplib::Request whole = request;
        if (request.is_multipart_form_data()) {
            auto part = whole.files.end();
            reader(
                [&](const httplib::MultipartFormData& header) {
                    // A part's header comes before its data, which may arrive in several pieces;
                    // the iterator kept here tells the next callback where to append them. Parts
                    // with the same name get separate entries.
                    part = whole.files.emplace(header.name, header);
                    return true;
                },
                [&](const char* data, std::size_t length) {
                    if (part != whole.files.end()) part->second.content.append(data, length);
                    return true;
                });
        } else {
            reader([&](const char* data, std::size_t length) {
                whole.body.append(data, length);
                return true;
            });
        }
        handler(whole, response);
    });
    if (options.verbose) {
        server->set_logger([](const httplib::Request& request, const httplib::Response& response) {
            std::fprintf(stderr, "%s %s %s -> %d\n", request.method.c_str(),
                         request.get_header_value("Host").c_str(), request.target.c_str(), response.status);
        });
    }
    // Port 0 lets the system choose a free port. boundPort then holds the real number, and the
    // addresses are built from that, not from the option.
    if (options.port == 0) {
        boundPort = server->bind_to_any_port("127.0.0.1");
        if (boundPort <= 0) return false;
    } else {
        if (!server->bind_to_port("127.0.0.1", options.port)) return false;
        boundPort = options.port;
    }
    // listenerEnded is set once listening returns, so the wait below also ends when listening
    // fails; is_running alone would leave it looping for ever.
    listener = std::thread([this] {
        server->listen_after_bind();
        listenerEnded = true;
    });
    while (!server->is_running() && !listenerEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!server->is_running()) {
        // The thread has finished listening, but it must still be joined: a std::thread destroyed
        // while joinable terminates the program.
        listener.join();
        return false;
    }
    if (!options.redirectListener) return true;
    // The second server sits on another loopback address, so a redirect to it leaves the
    // platform's host. When its bind fails, start() returns false with the main server already
    // listening, and stop() is what ends that one.
    redirectServer = std::make_unique<httplib::Server>();
    redirectServer->set_payload_max_length(16 << 20);
    auto record = [this](const httplib::Request& request, httplib::Response& response) {
        recordRedirected(request, response);
    };
    redirectServer->Get(".*", record);
    redirectServer->Post(".*", record);
    redirectPort = redirectServer->bind_to_any_port("127.0.0.2");
    if (redirectPort <= 0) return false;
    redirectThread = std::thread([this] { redirectServer->listen_after_bind(); });
    while (!redirectServer->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// Empty until the second listener is bound. `redirected` puts this in front of the request's own
// target.
std::string MarketplaceServer::redirectListenerBase() const {
    return redirectPort > 0 ? "http://127.0.0.2:" + std::to_string(redirectPort) : std::string();
}

// Notes what a client sent along after following a redirect: the method, the target, and whether a
// client secret or a session was in it. Only these two flags are kept, not the body.
void MarketplaceServer::recordRedirected(const httplib::Request& request, httplib::Response& response) {
    RedirectedRequest record;
    record.method = request.method;
    record.target = request.target;
    // A secret or a session in any form: query, form body, multipart part, or anywhere in the text.
    Pairs pairs = parsePairs(queryOf(request));
    if (request.is_multipart_form_data()) {
        // A multipart part is judged by its name, like a form parameter.
        for (const auto& [name, part] : request.files) pairs.emplace_back(name, part.content);
    } else {
        Pairs body = parsePairs(request.body);
        pairs.insert(pairs.end(), body.begin(), body.end());
    }
    // The plain text search also finds the name where it is no parameter, as in a JSON body
    // {"client_secret":"x"}. For the session the '=' is part of the searched text, so the bare
    // word does not count.
    record.clientSecret = hasPair(pairs, "client_secret") ||
                          request.target.find("client_secret") != std::string::npos ||
                          request.body.find("client_secret") != std::string::npos;
    record.session = hasPair(pairs, "session") || request.target.find("session=") != std::string::npos ||
                     request.body.find("session=") != std::string::npos;
    {
        std::lock_guard<std::mutex> lock(redirectedMutex);
        redirectedRequests.push_back(record);
    }
    response.status = 404;
    response.set_content("not the platform: the request was recorded\n", "text/plain");
}

void MarketplaceServer::serveRedirected(httplib::Response& response) {
    // The text is built under the lock and sent after it, one line per recorded request in the
    // order they were recorded.
    std::string out;
    {
        std::lock_guard<std::mutex> lock(redirectedMutex);
        for (const RedirectedRequest& r : redirectedRequests) {
            out += r.method + '\t' + r.target + "\tclient_secret=" + (r.clientSecret ? "1" : "0") +
                   "\tsession=" + (r.session ? "1" : "0") + '\n';
        }
    }
    response.set_content(out, "text/plain; charset=UTF-8");
}

// Returns true when it has filled in a redirect, and the caller must then return at once. An empty
// target turns redirects off. With `first` at 2, requests 1 and 2 are redirected and the third is
// served normally; 0 redirects each one. `seen` is atomic, so two threads cannot get the same
// number.
bool MarketplaceServer::redirected(const httplib::Request& request, httplib::Response& response,
                                   const std::string& target, int first, std::atomic<long long>& seen,
                                   const std::string& counter) {
    if (target.empty()) return false;
    const long long number = ++seen;
    if (first > 0 && number > first) return false;
    count(counter);
    // 307 asks the client to repeat the request with the same method and body, so the parameters
    // of a POST travel to the new address; after a 302 many clients would send a GET instead.
    response.status = 307;
    response.set_header("Location", target == "listener" ? redirectListenerBase() + request.target : target);
    response.set_content("", "text/plain");
    return true;
}

// Ends a connection without a single byte of answer by going through the process's open
// descriptors under /proc/self/fd, which ties it to Linux. If the folder cannot be opened or no
// socket fits, nothing is shut and the caller's empty answer goes out.
void MarketplaceServer::closeSilently(const httplib::Request& request) {
    // The library keeps the connection's socket to itself; it is found by its two ends.
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return;
    // The socket structure keeps the port in network byte order, hence ntohs before the
    // comparison.
    auto sameEnd = [](const sockaddr_in& end, const std::string& address, int port) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &end.sin_addr, text, sizeof text);
        return ntohs(end.sin_port) == port && address == text;
    };
    while (dirent* entry = readdir(folder)) {
        // Passes over "." and "..", which atoi would turn into descriptor 0.
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const int fd = std::atoi(entry->d_name);
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t localLength = sizeof local;
        socklen_t peerLength = sizeof peer;
        // Filters out descriptors that are not connected IPv4 sockets: getsockname fails on a
        // plain file, and getpeername fails on the listening socket, which has no peer.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
            local.sin_family != AF_INET ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
            continue;
        // Both ends must match. The local end is the same for many connections, and only together
        // with the client's port does it single out one.
        if (sameEnd(local, request.local_addr, request.local_port) &&
            sameEnd(peer, request.remote_addr, request.remote_port)) {
            // Shut down, not closed: the descriptor still belongs to the library, which closes it
            // later. Closing it here would free the number for another connection, which the
            // library would then close by mistake.
            shutdown(fd, SHUT_RDWR);
            break;
        }
    }
    closedir(folder);
}

// The order matters. Pauses are woken first, or the joins would wait for them to run out; the log
// is written last, when the listeners have ended. A second call, such as the destructor's after an
// explicit stop(), finds nothing to join and an empty log.
void MarketplaceServer::stop() {
    {
        // The flag is set under the mutex so that a thread which has just tested it, but does not
        // wait yet, cannot miss the wake-up.
        std::lock_guard<std::mutex> lock(pauseMutex);
        stopping = true;
    }
    pauseWake.notify_all();
    if (server) server->stop();
    if (listener.joinable()) listener.join();
    if (redirectServer) redirectServer->stop();
    if (redirectThread.joinable()) redirectThread.join();
    writeRequestLog();
}

void MarketplaceServer::writeRequestLog() {
    std::lock_guard<std::mutex> lock(requestLogMutex);
    // Returning on an empty log also keeps a second stop() from overwriting the file of the first,
    // as opening it with "w" would truncate it.
    if (options.requestLog.empty() || requestLog.empty()) return;
    if (FILE* file = std::fopen(options.requestLog.c_str(), "w")) {
        for (const LoggedRequest& r : requestLog) {
            std::fprintf(file, "%lld\t%lld\t%d\t%s\t%s\n", r.arrivalUs, r.answerUs, r.clientPort,
                         r.method.c_str(), r.target.c_str());
        }
        std::fclose(file);
    }
    requestLog.clear();
}

void MarketplaceServer::pause(int milliseconds) {
    if (milliseconds <= 0) return;
    pauseUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds));
}

// Waits on a condition variable rather than sleeping, so that stop() can cut the wait short. A
// moment already past returns at once: an answer that took longer than the latency is not delayed
// further. After stop() has begun, new waits end immediately.
void MarketplaceServer::pauseUntil(std::chrono::steady_clock::time_point due) {
    if (std::chrono::steady_clock::now() >= due) return;
    std::unique_lock<std::mutex> lock(pauseMutex);
    pauseWake.wait_until(lock, due, [this] { return stopping.load(); });
}

void MarketplaceServer::count(const std::string& name) {
    std::lock_guard<std::mutex> lock(stateMutex);
    ++counters[name];
}

// Draws the fault for one attempt at one thing, "" meaning none. The attempt number is part of the
// hashed text, "item/5#0" first and "item/5#1" on the retry, so a retry gets a draw of its own
// while a run with the same seed and the same attempts repeats its faults. `slow` may be null when
// the caller has no use for it.
std::string MarketplaceServer::faultFor(const std::string& kind, const std::string& key, double rate,
                                        const std::vector<std::string>& faults, bool* slow) {
    long long attempt = 0;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        attempt = attempts[kind + "/" + key]++;
    }
    std::uint64_t hash = mixKey(options.seed, kind + "/" + key + "#" + std::to_string(attempt));
    // Mixed with a constant first, so that slowness does not simply follow from the fraction that
    // decides the fault.
    if (slow) *slow = unitFraction(mix64(hash ^ 0x5105ull)) < options.slowRate;
    if (faults.empty() || unitFraction(hash) >= rate) return {};
    // The hash is mixed again because those that get here all passed the rate test; taking the
    // index from them directly could favour some faults.
    return faults[static_cast<std::size_t>(mix64(hash) % faults.size())];
}

std::string MarketplaceServer::localBase() const {
    return "http://127.0.0.1:" + std::to_string(boundPort);
}

// In the "plain" style only shop 1 can have the bare address, because dispatch takes a host that
// names no shop for shop 1. The other shops keep a host name with their number.
std::string MarketplaceServer::shopBase(int shopNumber) const {
    std::string port = std::to_string(boundPort);
    if (shopNumber == 1 && options.addressStyle == "plain") return "http://127.0.0.1:" + port;
    return "http://shop" + std::to_string(shopNumber) + "." + options.nameDomain + ":" + port;
}

// The link starts with "//", so it has no scheme, and ends where the caller appends the item's id.
// The kind of item shows in the host name or in the path prefix, and dispatch tells them apart by
// the same two signs.
std::string MarketplaceServer::itemLinkBase(bool tmall) const {
    std::string port = std::to_string(boundPort);
    if (options.addressStyle == "names") {
        return std::string("//") + (tmall ? "detail." : "item.") + options.nameDomain + ":" + port +
               "/item.htm?id=";
    }
    return "//127.0.0.1:" + port + (tmall ? "/tmall-item" : "/taobao-item") + "/item.htm?id=";
}

bool MarketplaceServer::loggedIn(const httplib::Request& request) const {
    return !loggedInUser(request).empty();
}

std::string MarketplaceServer::loggedInUser(const httplib::Request& request) const {
    std::string cookies = request.get_header_value("Cookie");
    std::string name = std::string(kLoginCookie) + "=";
    std::size_t at = 0;
    while ((at = cookies.find(name, at)) != std::string::npos) {
        // The name must stand at the start or after a space or semicolon, so "old_market_login="
        // is not taken for it.
        if (at == 0 || cookies[at - 1] == ' ' || cookies[at - 1] == ';') {
            std::size_t start = at + name.size();
            // For the last cookie find returns npos; the count is then still larger than what
            // remains, and substr stops at the end of the text.
            std::string value = cookies.substr(start, cookies.find(';', start) - start);
            std::lock_guard<std::mutex> lock(stateMutex);
            auto found = loginTokens.find(value);
            // An unknown token does not end the search: a later cookie of the same name may still
            // be valid, as when a host and its parent domain have both set one.
            if (found != loginTokens.end()) return found->second;
        }
        at += name.size();
    }
    return {};
}

// The page comes in as UTF-8 whatever the charset. Utf8Meta sends the same bytes as Utf8 but names
// no charset in the header, and Gbk converts the bytes and says so.
void MarketplaceServer::sendHtml(httplib::Response& response, const std::string& utf8Html, int status,
                                 PageCharset charset) {
    response.status = status;
    switch (charset) {
        case PageCharset::Utf8:
            return response.set_content(utf8Html, "text/html; charset=UTF-8");
        case PageCharset::Utf8Meta:
            return response.set_content(utf8Html, "text/html");
        case PageCharset::Gbk:
            break;
    }
    response.set_content(gbkFromUtf8(utf8Html), "text/html; charset=GBK");
}

void MarketplaceServer::sendXml(httplib::Response& response, const std::string& xml) {
    response.set_content(xml, "text/xml;charset=UTF-8");
}

void MarketplaceServer::sendDropped(httplib::Response& response, const std::string& contentType,
                                    const std::string& partial) {
    // Promise more bytes than are sent, send a part, then give up: the client sees the connection end
    // in the middle of the answer.
    response.set_content_provider(partial.size() + 4096, contentType,
                                  [partial](size_t offset, size_t, httplib::DataSink& sink) {
                                      // The provider runs after this method has returned, so it
                                      // holds its own copy of the bytes. Returning false makes the
                                      // library give up on the answer, short of the promised
                                      // length.
                                      if (offset == 0 && !partial.empty())
                                          sink.write(partial.data(), partial.size());
                                      return false;
                                  });
}

// The tests run from top to bottom and the first match answers, so fixed paths come before the
// shop pages, which take whatever is left.
void MarketplaceServer::dispatch(const httplib::Request& request, httplib::Response& response) {
    const std::string& path = request.path;
    if (path.rfind("/_sim/", 0) == 0) {
        if (path == "/_sim/stats") return serveStats(response);
        if (path == "/_sim/items") return serveItemIndex(response);
        if (path == "/_sim/addresses")
            return response.set_content(addressesIni(), "text/plain; charset=UTF-8");
        if (path == "/_sim/health") return response.set_content("ok\n", "text/plain");
        if (path == "/_sim/shop-items")
            return response.set_content(shopPlatform.itemsJson(), "application/json; charset=UTF-8");
        if (path == "/_sim/redirected") return serveRedirected(response);
        if (path == "/_sim/redirect-listener")
            return response.set_content(redirectListenerBase() + "\n", "text/plain; charset=UTF-8");
        return sendHtml(response, notFoundPage(), 404);
    }
    // Counted after the /_sim/ branch, so reading the statistics does not change them.
    count("requests");
    if (path == "/router/rest") {
        // The redirect is tried before the call is handled, so a redirected call adds to
        // "requests" and "redirect.gateway" but to no other counter.
        if (redirected(request, response, options.redirectGatewayTo, options.redirectGatewayFirst,
                       gatewayRequests, "redirect.gateway"))
            return;
        return serveGateway(request, response);
    }
    if (path == "/oauth/authorize") {
        count("oauth.authorize");
        return sendShopAnswer(request, response,
                              shopPlatform.authorize(parsePairs(queryOf(request)), loggedInUser(request)));
    }
    if (path == "/oauth/token") {
        if (redirected(request, response, options.redirectTokenTo, options.redirectTokenFirst, tokenRequests,
                       "redirect.token"))
            return;
        count("oauth.token");
        return sendShopAnswer(request, response, shopPlatform.token(parsePairs(request.body)));
    }
    if (path.rfind("/space/", 0) == 0) {
        std::string bytes;
        std::string type;
        // The part after "/space/" (7 characters) names the picture: "/space/a.jpg" asks for
        // "a.jpg".
        if (shopPlatform.spacePicture(path.substr(7), bytes, type)) return response.set_content(bytes, type);
        return sendHtml(response, notFoundPage(), 404);
    }
    if (path == "/relay99/item_get") return serveRelay(request, response, "99");
    if (path == "/relay88/office/outUserDelegate/outService4getItem.run")
        return serveRelay(request, response, "88");
    if (path.rfind("/img/", 0) == 0) return servePicture(request, response);
    if (path == "/security/verify.htm" || path == "/security/") {
        count("lock.page");
        return sendHtml(response, lockPage());
    }
    if (path == "/login.htm") return serveLogin(request, response);
    if (path == "/start.htm") {
        return sendHtml(response, plainPage("开始页", "<p>本地模拟市场已就绪。店铺：<a href=\"" +
                                                          shopBase(1) + "/\">" + shopBase(1) + "/</a></p>"));
    }
    if (path == "/help.htm")
        return sendHtml(response, plainPage("使用帮助", "<p>数据包上传教程（本地模拟页面）。</p>"));
    if (path == "/failure-help.htm") {
        return sendHtml(response,
                        plainPage("宝贝下载失败的原因",
                                  "<p>应用密钥无效、调用次数超限或网络中断时，宝贝下载会失败。</p>"));
    }
    if (path == "/taobao-item/item.htm") return serveItemPage(request, response, false);
    if (path == "/tmall-item/item.htm") return serveItemPage(request, response, true);
    if (path == "/item.htm") {
        // With host names, both kinds of item page share the path /item.htm, and the host alone
        // tells them apart.
        std::string host = hostWithoutPort(request.get_header_value("Host"));
        return serveItemPage(request, response, host.rfind("detail.", 0) == 0);
    }

    // Shop pages: the shop comes from a "/shop/N" path prefix, else from a "shopN." host, else shop 1.
    int shopNumber = 0;
    std::string rest = path;
    if (path.rfind("/shop/", 0) == 0) {
        // For "/shop/3/search.htm" the slash is at 7, so the number is "3" and the rest
        // "/search.htm". "/shop/3" has no second slash, and its rest becomes "/".
        std::size_t slash = path.find('/', 6);
        // The fallback is -1 rather than 0, because 0 means that no shop was named and becomes
        // shop 1 below; a malformed number must not end up there.
        shopNumber =
            readPositive(path.substr(6, slash == std::string::npos ? std::string::npos : slash - 6), -1);
        rest = slash == std::string::npos ? "/" : path.substr(slash);
    } else {
        shopNumber = shopFromHost(request.get_header_value("Host"));
    }
    if (shopNumber == 0) shopNumber = 1;
    const Shop* shop = catalog.shop(shopNumber);
    if (!shop) {
        count("notFound");
        return sendHtml(response, notFoundPage(), 404);
    }
    // "/category-" has 10 characters and ".htm" has 4, so a length above 14 means that there is a
    // key between them. serveListing cuts the key out on that assumption.
    if (rest == "/search.htm" || (rest.rfind("/category-", 0) == 0 && rest.size() > 14 &&
                                  rest.compare(rest.size() - 4, 4, ".htm") == 0)) {
        return serveListing(request, response, shopNumber, rest);
    }
    if (rest == "/" || rest == "/index.htm" || rest == "/shop/view_shop.htm") {
        // Built from the host the client used, and with the /shop/N prefix if it came that way, so
        // that links on the page lead back to the same shop.
        std::string base = "http://" + request.get_header_value("Host");
        if (path.rfind("/shop/", 0) == 0) base += "/shop/" + std::to_string(shopNumber);
        return sendHtml(response, shopHomePage(*shop, base), 200, shop->charset);
    }
    count("notFound");
    sendHtml(response, notFoundPage(), 404);
}

void MarketplaceServer::serveListing(const httplib::Request& request, httplib::Response& response,
                                     int shopNumber, const std::string& path) {
    // Dereferenced without a test: dispatch has already answered 404 for a shop the catalogue does
    // not have. `path` comes without any /shop/N prefix.
    const Shop& shop = *catalog.shop(shopNumber);
    Pairs query = parsePairs(queryOf(request));
    // The parameters are tried in this order and the first that is not empty wins; the category in
    // the path counts only when none is given.
    std::string categoryId = pairValue(query, "scid");
    if (categoryId.empty()) categoryId = pairValue(query, "catId");
    if (categoryId.empty()) categoryId = pairValue(query, "categoryp");
    if (categoryId.empty() && path.rfind("/category-", 0) == 0) {
        // "/category-55-2.htm" has 18 characters, so 4 are taken from index 10, "55-2", and the
        // part before the dash gives the category "55".
        std::string key = path.substr(10, path.size() - 14);
        categoryId = key.substr(0, key.find('-'));
    }
    // 0 stands for the whole shop. An id was given whenever categoryId is not empty, and then only
    // a result above 0 lists items: an unknown category gives an empty page, not the whole shop.
    int category = categoryId.empty() ? 0 : catalog.categoryOf(shop, categoryId);
    int page = readPositive(pairValue(query, "pageNum"), 1);

    // Numbers start at 1 and run across all shops, so a lockEvery of 10 sends the 10th and the
    // 20th listing request to the verification page. A page in lockPages is locked on each request
    // for it.
    long long number = ++listingRequests;
    if ((options.lockEvery > 0 && number % options.lockEvery == 0) || options.lockPages.count(page)) {
        count("listing.locked");
        response.set_redirect(localBase() + "/security/verify.htm?x5step=1&x5secdata=" +
                              md5Hex(std::to_string(number)).substr(0, 16));
        return;
    }

    ListingView view;
    view.shop = &shop;
    view.layout = shop.layout;
    view.marker = categoryId.empty() ? shop.storeMarker : shop.categoryMarker;
    view.page = page;
    view.itemLinkBase = itemLinkBase(shop.tmall());
    view.pictureBase = localBase();
    view.inlineMarkup = !options.templateListing;
    // Taken from request.path, since the prefix has already been cut from `path`.
    std::string prefix = request.path.rfind("/shop/", 0) == 0 ? "/shop/" + std::to_string(shopNumber) : "";
    view.sortAddress =
        prefix + "/search.htm?search=y" + (categoryId.empty() ? "" : "&amp;scid=" + categoryId);
    // Without the required login the page is still sent with status 200, but with no items and
    // zero totals; the request then counts as both listing.notLoggedIn and listing.ok.
    bool allowed = !options.requireLogin || loggedIn(request);
    if (!allowed) count("listing.notLoggedIn");
    if (allowed && (categoryId.empty() || category > 0)) {
        std::vector<const ItemSummary*> items =
            catalog.listing(shop, category, pairValue(query, "orderType"));
        view.totalItems = static_cast<int>(items.size());
        // Rounds up: 41 items at 20 per page give (41 + 19) / 20 = 3 pages.
        view.totalPages = (view.totalItems + options.pageSize - 1) / options.pageSize;
        std::size_t first = static_cast<std::size_t>(page - 1) * static_cast<std::size_t>(options.pageSize);
        // Page 3 at 20 per page starts at index 40 and ends at 59 or at the last item. A page
        // beyond the end shows no items but keeps the right totals. `page` is at least 1, so the
        // start cannot be negative.
        for (std::size_t i = first;
             i < items.size() && i < first + static_cast<std::size_t>(options.pageSize); ++i) {
            view.items.push_back(items[i]);
        }
    }
    count("listing.ok");
    sendHtml(response, listingPage(view), 200, shop.charset);
}

void MarketplaceServer::serveItemPage(const httplib::Request& request, httplib::Response& response,
                                      bool tmall) {
    Pairs query = parsePairs(queryOf(request));
    const ItemSummary* item = catalog.findItem(pairValue(query, "id"));
    if (!item) {
        count("itemPage.notFound");
        return sendHtml(response, notFoundPage(), 404);
    }
    count("itemPage.ok");
    const PageCharset charset = catalog.shop(item->shop)->charset;
    // The item's index picks the variant, so an item looks the same on each visit: index 5 gives 5
    // % 4 + 1 = 2 and (5 / 4) % 2 = 1, hence true.
    sendHtml(response,
             itemPage(*item, tmall, item->index % 4 + 1, (item->index / 4) % 2 == 1, localBase(), charset),
             200, charset);
}

// Without either field it shows the blank form, with one of them empty the form and a message, and
// otherwise it logs the user in, whatever the password. A POST may carry its fields in the query
// as well as in the body.
void MarketplaceServer::serveLogin(const httplib::Request& request, httplib::Response& response) {
    Pairs pairs = parsePairs(queryOf(request));
    if (request.method == "POST") {
        Pairs body = parsePairs(request.body);
        pairs.insert(pairs.end(), body.begin(), body.end());
    }
    std::string user = pairValue(pairs, "username");
    std::string password = pairValue(pairs, "password");
    if (!hasPair(pairs, "username") && !hasPair(pairs, "password"))
        return sendHtml(response, loginFormPage(""));
    if (user.empty() || password.empty()) return sendHtml(response, loginFormPage("请输入账户名和密码。"));
    // Made from the seed and the user name alone, so logging in again yields the same token and
    // earlier cookies of that user keep working.
    std::string token = md5Hex("login/" + std::to_string(options.seed) + "/" + user);
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        loginTokens[token] = user;
    }
    // A login on "login.shop.test" is valid for every "*.shop.test" shop, as the marketplace's login
    // is for its whole domain; on a bare address the cookie stays with that host.
    std::string host = hostWithoutPort(request.get_header_value("Host"));
    std::string cookie = std::string(kLoginCookie) + "=" + token + "; Path=/; HttpOnly";
    // "login.shop.test" has two dots and gives the domain "shop.test". For "shop.test" the same
    // cut would leave "test", a top-level domain that browsers refuse, so there the cookie stays
    // with the host.
    if (!isIpAddress(host) && std::count(host.begin(), host.end(), '.') >= 2) {
        cookie += "; Domain=" + host.substr(host.find('.') + 1);
    }
    response.set_header("Set-Cookie", cookie);
    count("login");
    sendHtml(response, loginDonePage(user));
}

// Turns the shop platform's answer into HTTP. The counters are added first, so an answer that is
// silenced or dropped is counted as well; silence takes precedence over a drop.
void MarketplaceServer::sendShopAnswer(const httplib::Request& request, httplib::Response& response,
                                       const ShopAnswer& answer) {
    for (const std::string& counter : answer.counters) count(counter);
    if (answer.silent) {
        // The socket is shut before the empty content is set, so the client sees the connection
        // close instead of an empty answer.
        closeSilently(request);
        return response.set_content("", "text/plain");
    }
    if (answer.drop)
        return sendDropped(response, answer.contentType, answer.body.substr(0, answer.body.size() / 2));
    response.status = answer.status;
    if (!answer.location.empty()) response.set_header("Location", answer.location);
    response.set_content(answer.body, answer.contentType);
}

void MarketplaceServer::serveShop(const httplib::Request& request, httplib::Response& response) {
    ShopRequest shopRequest;
    shopRequest.pairs = parsePairs(queryOf(request));
    if (request.is_multipart_form_data()) {
        for (const auto& [name, part] : request.files) {
            // A part with a file name is an upload; one without is an ordinary parameter and joins
            // those of the query.
            if (part.filename.empty()) {
                shopRequest.pairs.emplace_back(name, part.content);
            } else {
                shopRequest.files.push_back({name, part.filename, part.content});
            }
        }
    } else {
        Pairs body = parsePairs(request.body);
        shopRequest.pairs.insert(shopRequest.pairs.end(), body.begin(), body.end());
    }
    const std::string method = pairValue(shopRequest.pairs, "method");
    count("shop." + method);
    // The fault is drawn per method and call key, so a repeated call counts as the next attempt at
    // the same thing. It is decided here but carried out by the platform, which gets it together
    // with the key.
    const std::string key = ShopPlatform::callKey(shopRequest);
    const std::string fault =
        faultFor("shop", method + "|" + key, options.uploadFaultRate, options.uploadFaults);
    sendShopAnswer(request, response, shopPlatform.call(shopRequest, key, fault, localBase()));
}

// One address serves two kinds of calls. A POST whose body names a shop method goes to serveShop;
// anything else is treated as a request for an item.
void MarketplaceServer::serveGateway(const httplib::Request& request, httplib::Response& response) {
    if (request.method == "POST") {
        Pairs form;
        if (request.is_multipart_form_data()) {
            auto found = request.files.find("method");
            // Only the method is taken from a multipart body at this point, which avoids copying
            // its pictures just to choose the branch.
            if (found != request.files.end()) form.emplace_back("method", found->second.content);
        } else {
            form = parsePairs(request.body);
        }
        if (ShopPlatform::isShopMethod(pairValue(form, "method"))) return serveShop(request, response);
    }
    Pairs pairs = parsePairs(queryOf(request));
    // Other body types are left out of the check, which then sees the query's parameters alone.
    if (request.method == "POST" &&
        request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
        Pairs body = parsePairs(request.body);
        pairs.insert(pairs.end(), body.begin(), body.end());
    }
    CallCheck check = checkGatewayCall(pairs, options.credentials, options.refusedKeys);
    if (!check.accepted) {
        count("gateway.rejected");
        return sendXml(response, check.errorReply);
    }
    count("gateway.accepted");
    serveItemReply(check.itemId, check.fields, response);
}

void MarketplaceServer::serveRelay(const httplib::Request& request, httplib::Response& response,
                                   const std::string& suffix) {
    // Anything but a POST is answered like an unknown path.
    if (request.method != "POST") {
        count("notFound");
        return sendHtml(response, notFoundPage(), 404);
    }
    // The suffix goes to the check and also names the counters, so the two relays are counted
    // apart.
    CallCheck check = checkRelayCall(request.body, request.get_header_value("Content-Type"), suffix,
                                     options.credentials, options.refusedKeys);
    if (!check.accepted) {
        count("relay" + suffix + ".rejected");
        return sendXml(response, check.errorReply);
    }
    count("relay" + suffix + ".accepted");
    serveItemReply(check.itemId, {}, response);
}

void MarketplaceServer::serveItemReply(const std::string& itemId, const std::set<std::string>& fields,
                                       httplib::Response& response) {
    // Drawn before the item is looked up, so a request for an unknown item also uses up an attempt
    // and can meet a fault.
    std::string fault = faultFor("item", itemId, options.gatewayFaultRate, options.gatewayFaults);
    const ItemSummary* item = catalog.findItem(itemId);
    // Built even when a fault is due, because "garbage" and "drop" send the beginning of this very
    // reply.
    std::string reply =
        item ? itemReply(catalog.detail(*item, localBase(), shopBase(item->shop) + "/"), fields)
             : errorReply(15, "Remote service error", "isv.item-not-exist:invalid-numIid",
                          "该商品不存在或已被删除");
    if (fault.empty()) {
        count(item ? "reply.ok" : "reply.unknownItem");
        return sendXml(response, reply);
    }
    count("reply.fault." + fault);
    if (fault == "error") {
        sendXml(response, errorReply(15, "Remote service error", "isp.remote-service-timeout",
                                     "服务调用超时，请稍后重试"));
    } else if (fault == "garbage") {
        // Complete as HTTP but cut off as XML, unlike "drop", where the connection itself ends
        // early.
        sendXml(response, reply.substr(0, reply.size() / 2));
    } else if (fault == "html") {
        // The page of a front server that cannot reach the platform: HTML where the client expects
        // XML.
        response.status = 502;
        response.set_content(
            "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n<center><h1>502 Bad "
            "Gateway</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n",
            "text/html");
    } else if (fault == "drop") {
        sendDropped(response, "text/xml;charset=UTF-8", reply.substr(0, reply.size() / 3));
    } else {
        // Any other fault name gives an empty body with a normal status.
        sendXml(response, "");
    }
}

void MarketplaceServer::servePicture(const httplib::Request& request, httplib::Response& response) {
    const std::string& path = request.path;
    std::string name = path.substr(path.rfind('/') + 1);
    const std::string webp = "_.webp";
    // "a.jpg_.webp" becomes "a.jpg" and is answered as a JPEG. A name that is nothing but the
    // suffix is left as it is, so the name cannot become empty here.
    if (name.size() > webp.size() && name.compare(name.size() - webp.size(), webp.size(), webp) == 0) {
        name.resize(name.size() - webp.size());
    }
    std::string ext = lowerExtension(name);
    std::string fault;
    bool slow = false;
    if (path.rfind("/img/test/", 0) == 0) {
        // Fixed answers for tests: /img/test/<kind>.<ext>.
        std::string kind = name.substr(0, name.rfind('.'));
        if (kind == "slow")
            slow = true;
        else if (kind == "placeholder" || kind == "empty" || kind == "drop")
            fault = kind;
        else if (kind != "ok")
            fault = "404";
    } else {
        // The key is the full path, including any "_.webp", so the two forms of a picture have
        // separate attempts.
        fault = faultFor("picture", path, options.pictureFaultRate, options.pictureFaults, &slow);
    }
    if (slow) {
        count("picture.slow");
        // The wait comes before any answer is chosen, so a picture can be both slow and faulty.
        pause(options.slowMs);
    }
    // An unsupported extension overrides whatever fault was drawn, and it is then counted as a
    // 404.
    if (ext != "jpg" && ext != "jpeg" && ext != "png" && ext != "gif") fault = "404";
    if (!fault.empty()) count("picture.fault." + fault);
    if (fault == "placeholder") return response.set_content(placeholderPicture(), "image/gif");
    if (fault == "404") return sendHtml(response, notFoundPage(), 404);
    if (fault == "empty")
        return response.set_content("", ext == "png"   ? "image/png"
                                        : ext == "gif" ? "image/gif"
                                                       : "image/jpeg");
    // Derived from the seed and the path, so downloading a picture again gives the same colour.
    std::uint64_t colour = mixKey(options.seed, "colour" + path);
    // Seven bits are taken from the given position and raised by 64, so a channel lies between 64
    // and 191. The shifts 0, 8 and 16 used below read bits that do not overlap.
    auto channel = [colour](int shift) { return static_cast<std::uint8_t>(64 + ((colour >> shift) & 0x7F)); };
    std::string bytes;
    std::string type;
    if (ext == "png") {
        bytes = pngPicture(channel(0), channel(8), channel(16), path);
        type = "image/png";
    } else if (ext == "gif") {
        bytes = gifPicture(channel(0), channel(8), channel(16), path);
        type = "image/gif";
    } else {
        bytes = jpegPicture(channel(0), path);
        type = "image/jpeg";
    }
    // Comes after the picture is made, because the client has to receive a real first half.
    if (fault == "drop") return sendDropped(response, type, bytes.substr(0, bytes.size() / 2));
    if (fault.empty()) count("picture.ok");
    response.set_content(bytes, type);
}

void MarketplaceServer::serveStats(httplib::Response& response) {
    std::ostringstream out;
    {
        // Held for the whole loop, since requests on other threads may be adding counters.
        std::lock_guard<std::mutex> lock(stateMutex);
        for (const auto& [name, value] : counters) out << name << ' ' << value << '\n';
    }
    response.set_content(out.str(), "text/plain; charset=UTF-8");
}

void MarketplaceServer::serveItemIndex(httplib::Response& response) {
    // One line per item: shop, index, category id, id, price, item page address, title (UTF-8,
    // tab-separated).
    std::string out;
    for (const ItemSummary& item : catalog.items()) {
        const Shop& shop = *catalog.shop(item.shop);
        // Categories are numbered from 1, hence the - 1 for the index. The item link has no
        // scheme, so "http:" is put before it.
        out += std::to_string(item.shop) + '\t' + std::to_string(item.index) + '\t' +
               shop.categoryIds[static_cast<std::size_t>(item.category - 1)] + '\t' + item.id + '\t' +
               item.price + "\thttp:" + itemLinkBase(shop.tmall()) + item.id + '\t' + item.title + '\n';
    }
    response.set_content(out, "text/plain; charset=UTF-8");
}

// Writes the settings that point a client at this server, as INI text with CRLF line ends. The
// paths must agree with those dispatch compares, and the port is the bound one, so the text is of
// use only after start().
std::string MarketplaceServer::addressesIni() const {
    std::string port = std::to_string(boundPort);
    std::string local = localBase();
    bool names = options.addressStyle == "names";
    std::string itemHost =
        names ? "item." + options.nameDomain + ":" + port : "127.0.0.1:" + port + "/taobao-item";
    std::string tmallHost =
        names ? "detail." + options.nameDomain + ":" + port : "127.0.0.1:" + port + "/tmall-item";
    std::string login =
        names ? "http://login." + options.nameDomain + ":" + port + "/login.htm" : local + "/login.htm";
    std::string out = "[addresses]\r\n";
    out += "itemPageHost=" + itemHost + "\r\n";
    out += "tmallItemPageHost=" + tmallHost + "\r\n";
    out += "tmallItemPagePrefix=http://" + tmallHost + "/item.htm?id=\r\n";
    out += "securityPageAddress=" + local + "/security/\r\n";
    out += "loginPageAddress=" + login + "\r\n";
    out += "openPlatformGateway=" + local + "/router/rest?\r\n";
    // Only the first part of the path: dispatch answers at /relay99/item_get, so whoever uses this
    // address appends the rest. The same goes for the other relay.
    out += "relayEndpoint99=" + local + "/relay99\r\n";
    out += "relayEndpoint88=" + local + "/relay88\r\n";
    out += "startPageAddress=" + local + "/start.htm\r\n";
    out += "helpPageAddress=" + local + "/help.htm\r\n";
    out += "failureHelpAddress=" + local + "/failure-help.htm\r\n";
    out += "\r\n[shops]\r\n";
    for (const Shop& shop : catalog.shops()) {
        std::string key = "shop" + std::to_string(shop.number);
        std::string base = shopBase(shop.number) + "/";
        int items = static_cast<int>(shop.items.size());
        out += key + "=" + base + "\r\n";
        out += key + ".path=" + local + "/shop/" + std::to_string(shop.number) + "/\r\n";
        out += key + ".layout=" + std::to_string(shop.layout) + "\r\n";
        out += key + ".items=" + std::to_string(items) + "\r\n";
        // Rounds up with the same formula as serveListing, so the number agrees with the pages
        // that are really served. A shop without items has 0 pages.
        out += key + ".pages=" + std::to_string((items + options.pageSize - 1) / options.pageSize) + "\r\n";
        for (std::size_t c = 0; c < shop.categoryIds.size(); ++c) {
            out += key + ".category" + std::to_string(c + 1) + "=" + base +
                   "search.htm?spm=a1z10.1-c.w5002&search=y&scid=" + shop.categoryIds[c] +
                   "&checkedRange=true\r\n";
        }
    }
    return out;
}

}  // namespace kopirel::sim
