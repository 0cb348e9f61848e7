#include "web/web_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>

#include "support/other_loopback_host.h"
#include "web/curl_transfer.h"
#include "web/timed_request.h"
#include "web_test_support.h"

namespace kopirel::test {
namespace {

using namespace std::chrono_literals;

// Every case runs on both ways the runner keeps its limit (see BothPathsTest).
class WebRequestTest : public BothPathsTest {
protected:
    WebRequest post(const std::string& target, bool sendOnce = false) const {
        WebRequest request;
        request.url = server.url(target);
        request.method = "POST";
        request.body = "item=1";
        request.sendOnce = sendOnce;
        return request;
    }
};

TEST_P(WebRequestTest, anAnswerCarriesItsStatusHeadersAndBody) {
    server.handle("/a", [](const RecordedRequest&) {
        TestReply reply = TestReply::text("made");
        reply.headerLines.push_back("X-Answer: 1");
        return reply;
    });
    server.reply("/missing", TestReply::text("gone", 404));
    WebRequest request = post("/a");
    request.headers = "Content-Type: application/json\r\n";
    const WebResponse answer = fetch(request);
    EXPECT_TRUE(answer.ok());
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "made");
    EXPECT_NE(answer.headers.find("\r\nX-Answer: 1\r\n"), std::string::npos) << answer.headers;
    EXPECT_EQ(onlyRequest().header("Content-Type"), "application/json");
    EXPECT_EQ(onlyRequest().body, "item=1");

    // An error status is an answer all the same: its body is there, but it is not ok.
    const WebResponse missing = fetch(post("/missing"));
    EXPECT_EQ(missing.error, WebError::None);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "gone");
    EXPECT_FALSE(missing.ok());
}

// A redirect to another host is where a POST's secrets would go: when redirects are not followed
// nothing arrives there, and the caller learns where it pointed. The same redirect followed does
// arrive, which shows that the other host can be reached at all.
TEST_P(WebRequestTest, aRedirectThatIsNotFollowedSendsNothingToItsTarget) {
    OtherLoopbackHost other;
    ASSERT_TRUE(other.listening());
    server.handle("/r", [&other](const RecordedRequest&) {
        TestReply reply = TestReply::redirect(other.url("/steal"), 307);
        reply.body = "moved";
        return reply;
    });

    WebRequest request = post("/r");
    request.followRedirects = false;
    const WebResponse refused = fetch(request);
    EXPECT_EQ(refused.error, WebError::Redirect);
    EXPECT_EQ(refused.status, 307);
    EXPECT_EQ(refused.location, other.url("/steal"));
    EXPECT_EQ(refused.body, "");
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(other.arrivals(), 0);
    EXPECT_EQ(server.requestCount(), 1u);

    const WebResponse followed = fetch(post("/r"));
    EXPECT_TRUE(followed.ok());
    EXPECT_EQ(followed.body, "stolen");
    EXPECT_EQ(other.arrivals(), 1);
}

// The server takes the request on a kept-alive connection and closes it without a byte of
// answer. The transport sends an ordinary request again on a new connection (the server sees two
// copies); a request sent once arrives exactly once, and its caller learns that the answer was
// lost.
TEST_P(WebRequestTest, aRequestSentOnceIsNeverSentAgainAfterItsConnectionDied) {
    auto arrivals = std::make_shared<std::atomic<int>>(0);
    server.reply("/warm", TestReply::text("warm"));
    server.handle("/item", [arrivals](const RecordedRequest&) {
        return ++*arrivals == 1 ? TestReply::dropped() : TestReply::text("made");
    });

    ASSERT_TRUE(fetch(post("/warm")).ok());
    const WebResponse once = fetch(post("/item", true));
    EXPECT_EQ(once.error, WebError::ConnectionLost);
    EXPECT_EQ(once.body, "");
    EXPECT_EQ(arrivals->load(), 1);
    // A request sent once leaves no connection behind for the next one: the next request opens
    // another.
    const std::size_t connections = server.connectionCount();
    ASSERT_TRUE(fetch(post("/warm")).ok());
    EXPECT_EQ(server.connectionCount(), connections + 1);

    arrivals->store(0);
    const std::size_t before = server.connectionCount();
    const WebResponse retried = fetch(post("/item"));
    EXPECT_TRUE(retried.ok());
    EXPECT_EQ(retried.body, "made");
    EXPECT_EQ(arrivals->load(), 2);
    EXPECT_EQ(server.connectionCount(), before + 1);  // the kept-alive one, then a new one
}

TEST_P(WebRequestTest, failuresSayWhetherTheRequestCanHaveArrived) {
    std::string refusedUrl;
    {
        HttpTestServer gone;  // a port that nobody listens on any more
        refusedUrl = gone.url("/x");
    }
    server.reply("/silent", TestReply::never());
    server.reply("/cut", TestReply::truncated(std::string(1000, 'b')));
    server.reply("/dropped", TestReply::dropped());

    struct Case {
        const char* name;
        WebRequest request;
        WebError error;
        NotSentReason notSent;
        const char* says;  // what describeFailure tells the log
    };
    WebRequest refused;
    refused.url = refusedUrl;
    WebRequest noSuchHost;
    noSuchHost.url = "http://nothere.invalid/x";
    WebRequest badMethod = post("/cut");
    badMethod.method = "PUT";
    WebRequest badAddress;
    badAddress.url = "http://bad host/";
    WebRequest silent = post("/silent");
    silent.timeoutSeconds = 1;
    const Case cases[] = {
        {"connection refused", refused, WebError::NotSent, NotSentReason::Refused, "连接被拒绝"},
        {"no such host", noSuchHost, WebError::NotSent, NotSentReason::NoSuchHost, "找不到服务器"},
        {"a method the engine does not send", badMethod, WebError::InvalidRequest, NotSentReason::None,
         "请求地址或方法无效，请求没有发出"},
        {"an address the engine does not send", badAddress, WebError::InvalidRequest, NotSentReason::None,
         "请求地址或方法无效，请求没有发出"},
        {"no answer within the limit", silent, WebError::Timeout, NotSentReason::None, "1秒内没有应答"},
        {"the body cut short", post("/cut"), WebError::ConnectionLost, NotSentReason::None,
         "连接在应答前断开"},
        {"closed without an answer", post("/dropped", true), WebError::ConnectionLost, NotSentReason::None,
         "连接在应答前断开"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        const WebResponse response = fetch(c.request);
        EXPECT_EQ(response.error, c.error);
        EXPECT_EQ(response.notSent, c.notSent);
        EXPECT_FALSE(response.answered());
        EXPECT_FALSE(response.ok());
        EXPECT_EQ(response.body, "");
        EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
        EXPECT_EQ(describeFailure(response, c.request.timeoutSeconds), c.says);
    }
    EXPECT_TRUE(server.waitForClientCloses(1, 10s));  // the silent server saw the client give up
}

// An answer that brings nothing to read says why: its status, or that it is empty. A 2xx answer
// with a body is no failure at all.
TEST_P(WebRequestTest, answersThatBringNothingToReadSayWhy) {
    server.reply("/gone", TestReply::text("<html>gone</html>", 404));
    server.reply("/empty", TestReply::text(""));
    server.reply("/page", TestReply::text("page"));
    const std::pair<const char*, const char*> cases[] = {
        {"/gone", "服务器应答 HTTP 状态 404"}, {"/empty", "服务器的应答为空"}, {"/page", ""}};
    for (const auto& [target, says] : cases) {
        SCOPED_TRACE(target);
        WebRequest request;
        request.url = server.url(target);
        const WebResponse response = fetch(request);
        EXPECT_TRUE(response.answered());
        EXPECT_EQ(describeFailure(response), says);
    }
}

// A request's own cookies replace the shared store, and the cookies the answer sets come back
// in the response rather than going into the store.
TEST_P(WebRequestTest, aRequestsOwnCookiesLeaveTheSharedStoreOut) {
    server.handle("/set", [](const RecordedRequest&) {
        TestReply reply = TestReply::text("set");
        reply.headerLines.push_back("Set-Cookie: own=2; path=/");
        return reply;
    });
    server.reply("/see", TestReply::text("seen"));
    WebRequest request;
    request.url = server.url("/set");
    request.cookies = "mine=1";
    request.wantCookies = true;
    const WebResponse response = fetch(request);
    EXPECT_EQ(response.newCookies, "own=2");
    WebRequest plain;
    plain.url = server.url("/see");
    ASSERT_TRUE(fetch(plain).ok());
    const std::vector<RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Cookie"), "mine=1");
    EXPECT_EQ(requests[1].header("Cookie"), "");
}

INSTANTIATE_TEST_SUITE_P(BothPaths, WebRequestTest, ::testing::Values(false, true), requestPathName);

TEST(DescribeWebError, everyFailureHasItsOwnText) {
    const WebError all[] = {WebError::None,     WebError::InvalidRequest, WebError::NotSent,
                            WebError::Timeout,  WebError::ConnectionLost, WebError::TooLarge,
                            WebError::Redirect, WebError::Stopped};
    std::set<std::string> texts;
    for (WebError error : all) texts.insert(describeWebError(error));
    EXPECT_EQ(texts.size(), std::size(all));
}

}  // namespace
}  // namespace kopirel::test
