#include "web/timed_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "web/curl_transfer.h"
#include "web/http_object.h"
#include "web_test_support.h"

namespace kopirel::test {
namespace {

using namespace std::chrono_literals;

// Every case runs on both ways the runner keeps its limit (see BothPathsTest).
class TimedRequestTest : public BothPathsTest {};

TEST_P(TimedRequestTest, returnsTheBodyAndWritesTheOutputsOnSuccess) {
    server.handle("/ok", [](const RecordedRequest&) {
        TestReply reply = TestReply::text("body");
        reply.headerLines.push_back("Set-Cookie: s=1; path=/");
        return reply;
    });
    std::string cookies = "old";
    std::string headers = "old";
    EXPECT_EQ(fetchWithTimeout(server.url("/ok"), "POST", "k=v", "", &cookies, "", 0, "X-A: 1\r\n", "", "",
                               &headers),
              "body");
    EXPECT_EQ(cookies, "s=1");
    EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nSet-Cookie: s=1; path=/\r\n\r\n");
    const RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.requestLine, "POST /ok HTTP/1.1");
    EXPECT_EQ(request.headerLines.at(2), "X-A: 1");
    EXPECT_EQ(request.body, "k=v");
}

// The positional form keeps its short header buffer: a longer header block gives neither headers
// nor cookies, but the body still comes.
TEST_P(TimedRequestTest, aHeaderBlockLongerThanItsBufferGivesEmptyOutputs) {
    server.handle("/big", [](const RecordedRequest&) {
        TestReply reply = TestReply::text("body");
        reply.headerLines = {"Set-Cookie: a=1; path=/", "X-Padding: " + std::string(kHeaderBufferBytes, 'p')};
        return reply;
    });
    std::string cookies = "old";
    std::string headers = "old";
    EXPECT_EQ(fetchWithTimeout(server.url("/big"), "", "", "", &cookies, "", 0, "", "", "", &headers),
              "body");
    EXPECT_EQ(cookies, "");
    EXPECT_EQ(headers, "");
}

// Every response body is capped: a body of exactly the cap arrives whole on both request paths,
// while a server that streams without end is cut off once the cap is passed, long before the
// time limit, and the request gives empty bytes like any failed download.
TEST_P(TimedRequestTest, responseBodiesAreCappedOnBothRequestPaths) {
    using Fetch = std::string (*)(const std::string&);
    const std::vector<std::pair<const char*, Fetch>> paths = {
        {"timed runner", [](const std::string& url) { return fetchWithTimeout(url); }},
        {"request object", [](const std::string& url) { return fetchViaHttpObject(url); }},
    };
    server.reply("/whole", TestReply::text(std::string(detail::kMaxResponseBodyBytes, 'x')));
    server.reply("/endless", TestReply::endless(std::string(64 * 1024, 'y')));
    for (const auto& [name, fetch] : paths) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fetch(server.url("/whole")).size(), detail::kMaxResponseBodyBytes);

        const std::size_t sentBefore = server.endlessBytesSent();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(fetch(server.url("/endless")), "");
        EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
        ASSERT_TRUE(waitForRequestThreads(30s));
        // What the sockets still buffered when the client let go comes on top of the cap.
        EXPECT_LT(server.endlessBytesSent() - sentBefore, detail::kMaxResponseBodyBytes + 32 * 1024 * 1024);
        EXPECT_GE(server.endlessBytesSent() - sentBefore, detail::kMaxResponseBodyBytes);
    }
}

TEST_P(TimedRequestTest, finishedRequestLeavesItsConnectionForTheNext) {
    server.reply("/p", TestReply::text("ok"));
    EXPECT_EQ(fetchWithTimeout(server.url("/p")), "ok");
    ASSERT_TRUE(waitForRequestThreads(30s));
    EXPECT_EQ(fetchWithTimeout(server.url("/p")), "ok");
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(server.connectionCount(), 1u);
}

TEST_P(TimedRequestTest, silentServerIsAbandonedAtTheLimitAndItsConnectionClosed) {
    server.reply("/silent", TestReply::never());
    std::string cookies = "untouched";
    std::string headers = "untouched";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fetchWithTimeout(server.url("/silent"), "", "", "", &cookies, "", 1, "", "", "", &headers), "");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 1s);
    EXPECT_EQ(cookies, "untouched");
    EXPECT_EQ(headers, "untouched");
    // The abandoned transfer is stopped: the server sees the client go away.
    EXPECT_TRUE(server.waitForClientCloses(1, 30s));
}

TEST_P(TimedRequestTest, slowAnswerWithinTheLimitIsReturned) {
    TestReply slow = TestReply::text("slow");
    slow.delay = 300ms;
    server.reply("/slow", slow);
    EXPECT_EQ(fetchWithTimeout(server.url("/slow"), "", "", "", nullptr, "", 20), "slow");
}

TEST_P(TimedRequestTest, failuresBeforeSendingReturnAtOnce) {
    const std::string cases[] = {"", "http:///x", "http://nothere.invalid/x"};
    for (const std::string& url : cases) {
        SCOPED_TRACE(url);
        std::string cookies = "untouched";
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(fetchWithTimeout(url, "", "", "", &cookies), "");
        // Far below the 90-second limit the call would otherwise wait.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 45s);
        EXPECT_EQ(cookies, "untouched");
    }
    server.reply("/p", TestReply::text("ok"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fetchWithTimeout(server.url("/p"), "PUT"), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 45s);
    EXPECT_EQ(server.requestCount(), 0u);
}

// The work handed to a request's whileWaiting runs exactly once on the caller's thread: while the
// answer is awaited (the server holds its answer until the work has run, so work that waited for
// the answer would show as "late"), and after a request that never went out.
TEST_P(TimedRequestTest, workWhileWaitingRunsOnceOnTheCallingThread) {
    std::atomic<bool> worked{false};
    server.handle("/held", [&worked](const RecordedRequest&) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (!worked.load() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        return TestReply::text(worked.load() ? "overlapped" : "late");
    });
    struct Case {
        std::string url;
        const char* body;
    };
    const Case cases[] = {
        {server.url("/held"), "overlapped"}, {server.url("/held"), "overlapped"}, {"http:///x", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        worked = false;
        int runs = 0;
        bool onCaller = true;
        const auto caller = std::this_thread::get_id();
        WebRequest request;
        request.url = c.url;
        request.whileWaiting = [&] {
            ++runs;
            onCaller = onCaller && std::this_thread::get_id() == caller;
            worked = true;
        };
        EXPECT_EQ(fetch(std::move(request)).body, c.body);
        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(onCaller);
        ASSERT_TRUE(waitForRequestThreads(30s));
    }
}

TEST_P(TimedRequestTest, sixRequestsAtOnceShareTheCookieStore) {
    constexpr int kRequests = 6;
    server.handle("/set", [](const RecordedRequest& request) {
        TestReply reply = TestReply::text("set " + request.target());
        reply.headerLines.push_back("Set-Cookie: " + request.target().substr(request.target().find('?') + 1) +
                                    "; path=/");
        return reply;
    });
    server.reply("/see", TestReply::text("seen"));
    std::vector<std::thread> threads;
    std::vector<std::string> bodies(kRequests);
    for (int i = 0; i < kRequests; ++i) {
        threads.emplace_back([&, i] {
            const std::string query = "c" + std::to_string(i) + "=" + std::to_string(i);
            bodies[i] = fetchWithTimeout(server.url("/set?" + query));
            // The store is read and changed while other requests use it.
            addSharedCookie({.domain = "127.0.0.1", .name = "added" + std::to_string(i), .value = "v"});
            sharedCookies();
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < kRequests; ++i) {
        EXPECT_EQ(bodies[i], "set /set?c" + std::to_string(i) + "=" + std::to_string(i));
    }
    ASSERT_EQ(fetchWithTimeout(server.url("/see")), "seen");
    const std::string cookieLine = server.requests().back().header("Cookie");
    for (int i = 0; i < kRequests; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(cookieLine.find("c" + std::to_string(i) + "=" + std::to_string(i)), std::string::npos);
        EXPECT_NE(cookieLine.find("added" + std::to_string(i) + "=v"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, TimedRequestTest, ::testing::Values(false, true), requestPathName);

}  // namespace
}  // namespace kopirel::test
