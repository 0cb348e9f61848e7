#pragma once

// The loopback marketplace server: one cpp-httplib server on 127.0.0.1 that answers every outside
// party of the program (shops, item pages, lock and login pages, gateway, relays, pictures).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim_catalog.h"
#include "sim_options.h"
#include "sim_shop.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace kopirel::sim {

class MarketplaceServer {
public:
    explicit MarketplaceServer(Options options);
    ~MarketplaceServer();
    MarketplaceServer(const MarketplaceServer&) = delete;
    MarketplaceServer& operator=(const MarketplaceServer&) = delete;

    // Binds 127.0.0.1 (port 0: any free port) and starts listening on a thread of its own.
    bool start();
    int port() const { return boundPort; }
    // Stops listening, wakes delayed answers and waits for the listener thread.
    void stop();

    // The address settings for the program, as the [addresses] section of addresses.ini, followed by a
    // [shops] section naming every shop and category address.
    std::string addressesIni() const;
    // "http://127.0.0.2:M" of the redirect recorder (--redirect-listener); "" without one.
    std::string redirectListenerBase() const;

private:
    void dispatch(const httplib::Request& request, httplib::Response& response);
    void serveListing(const httplib::Request& request, httplib::Response& response, int shopNumber,
                      const std::string& path);
    void serveItemPage(const httplib::Request& request, httplib::Response& response, bool tmall);
    void serveLogin(const httplib::Request& request, httplib::Response& response);
    void serveGateway(const httplib::Request& request, httplib::Response& response);
    void serveRelay(const httplib::Request& request, httplib::Response& response, const std::string& suffix);
    void serveItemReply(const std::string& itemId, const std::set<std::string>& fields,
                        httplib::Response& response);
    void servePicture(const httplib::Request& request, httplib::Response& response);
    void serveStats(httplib::Response& response);
    void serveItemIndex(httplib::Response& response);

    // Sends a page written as UTF-8 in `charset`, declared as it says (the shops' own pages may be
    // UTF-8; every other page is GBK).
    void sendHtml(httplib::Response& response, const std::string& utf8Html, int status = 200,
                  PageCharset charset = PageCharset::Gbk);
    void sendXml(httplib::Response& response, const std::string& xml);
    void sendDropped(httplib::Response& response, const std::string& contentType, const std::string& partial);

    // Deterministic fault choice: the n-th request for the same key gets the same answer in every run.
    std::string faultFor(const std::string& kind, const std::string& key, double rate,
                         const std::vector<std::string>& faults, bool* slow = nullptr);
    void count(const std::string& name);
    // Waits, but returns early when the server stops.
    void pause(int milliseconds);
    // Waits until `due` (at once when it has passed) or until the server stops.
    void pauseUntil(std::chrono::steady_clock::time_point due);

    std::string localBase() const;  // "http://127.0.0.1:PORT"
    std::string shopBase(int shopNumber) const;
    std::string itemLinkBase(bool tmall) const;
    bool loggedIn(const httplib::Request& request) const;
    // The user of the request's login cookie; "" when not logged in.
    std::string loggedInUser(const httplib::Request& request) const;
    void serveShop(const httplib::Request& request, httplib::Response& response);
    void sendShopAnswer(const httplib::Request& request, httplib::Response& response,
                        const ShopAnswer& answer);
    // Closes the request's connection before any answer byte is written (a front server that went
    // away): libcurl sees a connection that died without an answer.
    void closeSilently(const httplib::Request& request);
    // Answers 307 when the request is one of those --redirect-gateway-to / --redirect-token-to send
    // elsewhere; true when it did.
    bool redirected(const httplib::Request& request, httplib::Response& response, const std::string& target,
                    int first, std::atomic<long long>& seen, const std::string& counter);
    void recordRedirected(const httplib::Request& request, httplib::Response& response);
    void serveRedirected(httplib::Response& response);

    Options options;
    Catalog catalog;
    std::unique_ptr<httplib::Server> server;
    std::thread listener;
    int boundPort = 0;
    std::atomic<bool> stopping{false};
    std::atomic<bool> listenerEnded{false};
    std::mutex pauseMutex;
    std::condition_variable pauseWake;
    mutable std::mutex stateMutex;
    std::map<std::string, long long> attempts;
    std::map<std::string, long long> counters;
    std::map<std::string, std::string> loginTokens;  // login cookie -> user name
    ShopPlatform shopPlatform{options};
    std::atomic<long long> listingRequests{0};
    std::atomic<long long> gatewayRequests{0};
    std::atomic<long long> tokenRequests{0};

    // The redirect recorder: a second server on 127.0.0.2 that keeps what reached it.
    struct RedirectedRequest {
        std::string method;
        std::string target;
        bool clientSecret = false;
        bool session = false;
    };
    std::unique_ptr<httplib::Server> redirectServer;
    std::thread redirectThread;
    std::atomic<int> redirectPort{0};
    std::mutex redirectedMutex;
    std::vector<RedirectedRequest> redirectedRequests;

    // --request-log: kept in memory while serving (a file write per request would add to the latency
    // it measures) and written once when the server stops.
    struct LoggedRequest {
        long long arrivalUs = 0;
        long long answerUs = 0;
        int clientPort = 0;
        std::string method;
        std::string target;
    };
    void writeRequestLog();
    std::mutex requestLogMutex;
    std::vector<LoggedRequest> requestLog;
};

}  // namespace kopirel::sim
