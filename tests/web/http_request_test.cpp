/*
 * Checks `performRequest` against a local server that records each request as it arrived, so
 * header order, spelling and body are compared exactly. The tests go from building the request,
 * through addresses and methods refused before sending and transfers that fail midway, to bodies,
 * headers and cookies coming back, then proxy and login. `finished` is what tells an empty answer
 * from no answer. Tests that send several requests either clear the server's record between them
 * or index into it by order of sending.
 */
#include "web/http_request.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "web_test_support.h"

namespace kopirel::test {
namespace {

class HttpRequestTest : public WebTest {};

// Lets a test pass a braced list naming just the fields it sets; the others keep the defaults of
// `HttpRequest`.
HttpResult run(const HttpRequest& request) {
    return performRequest(request);
}

TEST_F(HttpRequestTest, plainGetSendsTheDefaultHeaderLinesInOrder) {
    server.reply("/a", TestReply::text("hello"));
    const std::string url = server.url("/a?b=1");
    const HttpResult result = run({.url = url});

    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.body, "hello");
    // Headers and cookies come back only on request, and neither `wantHeaders` nor `wantCookies`
    // is set here.
    EXPECT_EQ(result.rawHeaders, "");
    EXPECT_EQ(result.newCookies, "");
    const RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.requestLine, "GET /a?b=1 HTTP/1.1");
    EXPECT_EQ(request.headerLines, (std::vector<std::string>{hostLine(), kUserAgentLine, kAcceptLine,
                                                             "Referer: " + url, "Accept-Language: zh-cn"}));
}

// One request and what the server must see of it. The Host and User-Agent lines are the same in
// each case, so the test puts them in front itself.
struct HeaderCase {
    const char* name;
    std::string method;
    std::string body;
    std::string extraHeaders;
    std::string requestLine;
    std::vector<std::string> linesAfterUserAgent;  // with "URL" standing for the address
    // Kept apart from `body` because a GET drops the body it is given.
    std::string receivedBody;
};

// Whether a caller line names a default header is decided on GBK characters: a name whose first
// letter is the second byte of a Chinese character is no name, while one in a value counts.
TEST(RequestHeaderBlock, callerLinesNameDefaultsCharacterByCharacter) {
    const struct {
        const char* name;
        std::string extraHeaders;
        // True when the built block must still contain the default Accept line, that is, when the
        // caller's lines did not count as naming it.
        bool acceptAdded;
    } cases[] = {
        {"plain name", "accept: a\r\n", false},
        {"name inside a value", "X-A: v Accept: b\r\n", false},
        {"name behind a lead byte",
         "X-A: \x81"
         "Accept: b\r\n",
         true},
        {"name without its blank", "Accept:b\r\n", true},
        {"no caller lines", "", true},
    };
    // The match needs the name, its colon and the blank after it. "X-A: v Accept: b" contains
    // "Accept: " and so suppresses the default, while "Accept:b" does not and the default is added
    // all the same.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string block = requestHeaderBlock({.url = "http://h/p", .extraHeaders = c.extraHeaders});
        EXPECT_EQ(block.find(kDefaultAcceptLine) != std::string::npos, c.acceptAdded) << block;
        EXPECT_NE(block.find("Referer: http://h/p\r\n"), std::string::npos);
    }
}

TEST_F(HttpRequestTest, buildsTheHeaderBlockForEachMethodAndCallerHeaders) {
    // Content-Length counts body bytes: "_id=1" gives 5 and "k=v" gives 3. A POST with an empty
    // body gets neither Content-Type nor Content-Length. Letter case does not matter for
    // recognising a method or a header name, yet both are sent as the caller wrote them. In the
    // last case the empty method becomes GET, and "X-Accept: 1" contains "Accept: ", so no default
    // Accept line follows.
    const std::vector<HeaderCase> cases = {
        {"POST with a body",
         "POST",
         "_id=1",
         "",
         "POST /p HTTP/1.1",
         {kAcceptLine, "Referer: URL", "Accept-Language: zh-cn",
          "Content-Type: application/x-www-form-urlencoded", "Content-Length: 5"},
         "_id=1"},
        {"POST without a body",
         "POST",
         "",
         "",
         "POST /p HTTP/1.1",
         {kAcceptLine, "Referer: URL", "Accept-Language: zh-cn"},
         ""},
        {"method text kept as written",
         "post",
         "k=v",
         "",
         "post /p HTTP/1.1",
         {kAcceptLine, "Referer: URL", "Accept-Language: zh-cn",
          "Content-Type: application/x-www-form-urlencoded", "Content-Length: 3"},
         "k=v"},
        {"GET ignores the body",
         "get",
         "ignored",
         "",
         "get /p HTTP/1.1",
         {kAcceptLine, "Referer: URL", "Accept-Language: zh-cn"},
         ""},
        {"caller headers first, defaults they name are left out",
         "POST",
         "a=b",
         "referer: x\r\nACCEPT: text/html\r\ncontent-type: text/plain\r\nX-Empty:\r\n",
         "POST /p HTTP/1.1",
         {"referer: x", "ACCEPT: text/html", "content-type: text/plain", "X-Empty:", "Accept-Language: zh-cn",
          "Content-Length: 3"},
         "a=b"},
        {"an Accept inside another name still counts, and the transport adds none",
         "",
         "",
         "X-Accept: 1\r\nAccept-Language: en\r\n",
         "GET /p HTTP/1.1",
         {"X-Accept: 1", "Accept-Language: en", "Referer: URL"},
         ""},
    };
    server.reply("/p", TestReply::text("ok"));
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // `onlyRequest` is about a single request, so the record of the previous case has to go
        // first.
        server.clearRequests();
        const std::string url = server.url("/p");
        const HttpResult result =
            run({.url = url, .method = c.method, .body = c.body, .extraHeaders = c.extraHeaders});
        EXPECT_EQ(result.body, "ok");
        const RecordedRequest request = onlyRequest();
        EXPECT_EQ(request.requestLine, c.requestLine);
        std::vector<std::string> expected = {hostLine(), kUserAgentLine};
        for (const std::string& line : c.linesAfterUserAgent) {
            // The address is known only once the server runs, so the table holds a marker that is
            // swapped for the real one here.
            expected.push_back(line == "Referer: URL" ? "Referer: " + url : line);
        }
        EXPECT_EQ(request.headerLines, expected);
        EXPECT_EQ(request.body, c.receivedBody);
    }
}

TEST_F(HttpRequestTest, addressFormsReachTheServerAsWritten) {
    // The empty path answers whatever address is asked for, which this test needs because its
    // paths differ.
    server.handle("", [](const RecordedRequest&) { return TestReply::text("ok"); });
    const std::string hostPort = server.hostAndPort();
    struct Case {
        std::string url;
        std::string requestLine;
    };
    // An address without a scheme is accepted, and one without a path asks for "/". In the last
    // case "%41" is not decoded and "/../" is not collapsed; the blank is the one thing that
    // changes.
    const Case cases[] = {
        {"http://" + hostPort, "GET / HTTP/1.1"},
        {hostPort + "/x", "GET /x HTTP/1.1"},
        // Raw blanks travel as "%20"; GBK bytes and everything else stay as they are.
        {"http://" + hostPort + "/s?q=a b&c=\xD2\xC2%41/../y", "GET /s?q=a%20b&c=\xD2\xC2%41/../y HTTP/1.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        server.clearRequests();
        EXPECT_EQ(run({.url = c.url}).body, "ok");
        const RecordedRequest request = onlyRequest();
        EXPECT_EQ(request.requestLine, c.requestLine);
        // The Referer is the caller's text untouched: no scheme is added to the second address,
        // and the blank in the third stays a blank.
        EXPECT_EQ(request.header("Referer"), c.url);
    }
}

TEST_F(HttpRequestTest, otherMethodsAndBadAddressesSendNothing) {
    server.reply("/p", TestReply::text("ok"));
    // "G" is there because the start of a known method must not be enough to be taken for it.
    const std::string cases[] = {"PUT", "DELETE", "G"};
    for (const std::string& method : cases) {
        SCOPED_TRACE(method);
        const HttpResult result = run({.url = server.url("/p"), .method = method});
        EXPECT_FALSE(result.finished);
        EXPECT_EQ(result.body, "");
    }
    // The refused forms are an empty address, two without a host, one with a user name in it, one
    // with a blank in the host, a port above 65535 and one containing line ends.
    const std::string badAddresses[] = {"", "http://", "http:///x",
                                        "http://user@" + server.hostAndPort() + "/p", "http://a b/p",
                                        "http://127.0.0.1:99999/p",
                                        // Line ends would split the Referer line into headers of their own.
                                        server.url("/p\r\nX-Injected: 1")};
    for (const std::string& url : badAddresses) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(run({.url = url}).finished);
    }
    // Covers both loops: the methods and two of the addresses name the running server, so a count
    // of zero shows they were refused before anything was sent.
    EXPECT_EQ(server.requestCount(), 0u);
}

int refusedPort() {
    // A port that was just free: bound and closed again, nobody listens on it.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing leaves the port at 0, which makes `bind` pick a free one; `getsockname` then reports
    // which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Goes in as the size of the buffer and comes back as the size written, so it must be set
    // before the call.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The socket is closed by now, but `address` still holds the port, in network byte order.
    return ntohs(address.sin_port);
}

TEST_F(HttpRequestTest, transportFailuresAndCutBodiesGiveNoResult) {
    server.reply("/cut", TestReply::truncated(std::string(100000, 'x')));
    server.reply("/drop", TestReply::dropped());
    const std::string cases[] = {"http://nothere.invalid/x",
                                 "http://127.0.0.1:" + std::to_string(refusedPort()) + "/x",
                                 server.url("/cut"), server.url("/drop")};
    for (const std::string& url : cases) {
        SCOPED_TRACE(url);
        // Headers are asked for so that the cut reply proves something: even if its header block
        // was read, nothing of it may be returned, just as the part of the body that arrived is
        // dropped.
        const HttpResult result = run({.url = url, .wantHeaders = true});
        EXPECT_FALSE(result.finished);
        EXPECT_EQ(result.body, "");
        EXPECT_EQ(result.rawHeaders, "");
    }
}

TEST_F(HttpRequestTest, bodiesArriveWholeWhateverTheStatus) {
    // The explicit length keeps the zero bytes. They and the blank line inside the body would
    // shorten it if it were handled as C text or searched for the end of headers. With every byte
    // value added after them, the body is 264 bytes.
    std::string binary("\x00\x01\xFF\x00\r\n\r\n", 8);
    for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
    // 10,485,767 zero bytes: the odd 7 leaves a partly filled last piece for a reader that works
    // in blocks of a round size.
    const std::string large(10 * 1024 * 1024 + 7, '\0');
    server.reply("/bin", TestReply::text(binary));
    server.reply("/large", TestReply::text(large));
    server.reply("/missing", TestReply::text("gone", 404));
    server.reply("/empty", TestReply::text("", 200));
    EXPECT_EQ(run({.url = server.url("/bin")}).body, binary);
    EXPECT_EQ(run({.url = server.url("/large")}).body, large);
    const HttpResult missing = run({.url = server.url("/missing")});
    EXPECT_TRUE(missing.finished);
    EXPECT_EQ(missing.body, "gone");
    const HttpResult empty = run({.url = server.url("/empty")});
    // An empty body is a valid answer, so `finished` alone separates this from a failed transfer.
    EXPECT_TRUE(empty.finished);
    EXPECT_EQ(empty.body, "");
}

TEST_F(HttpRequestTest, returnsHeadersAndCookiesOfTheFinalResponse) {
    server.handle("/from", [&](const RecordedRequest&) {
        TestReply reply = TestReply::redirect("/to");
        reply.headerLines.push_back("Set-Cookie: r=1; path=/");
        return reply;
    });
    server.handle("/to", [](const RecordedRequest&) {
        TestReply reply = TestReply::text("there");
        reply.headerLines = {"Set-Cookie: x=1; path=/", "Set-Cookie: b=; path=/", "Set-Cookie: y=2; path=/"};
        return reply;
    });
    const HttpResult result = run({.url = server.url("/from"), .wantCookies = true, .wantHeaders = true});
    EXPECT_EQ(result.body, "there");
    // The cookie with an empty value is left out, and so is "r=1", which came with the redirect
    // and not with the final response.
    EXPECT_EQ(result.newCookies, "x=1; y=2");
    // The block starts at the final status line, with nothing of the redirect before it, and keeps
    // the blank line that ends it.
    EXPECT_EQ(result.rawHeaders,
              "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nSet-Cookie: x=1; path=/\r\nSet-Cookie: b=; path=/\r\n"
              "Set-Cookie: y=2; path=/\r\n\r\n");
    const std::vector<RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].requestLine, "GET /to HTTP/1.1");
    // The redirect keeps the original Referer, and the cookie the redirect set goes along.
    EXPECT_EQ(requests[1].header("Referer"), server.url("/from"));
    EXPECT_EQ(requests[1].header("Cookie"), "r=1");

    // Cookies alone: the headers are read but not returned.
    const HttpResult cookiesOnly = run({.url = server.url("/to"), .wantCookies = true});
    EXPECT_EQ(cookiesOnly.newCookies, "x=1; y=2");
    EXPECT_EQ(cookiesOnly.rawHeaders, "");
}

TEST_F(HttpRequestTest, headerBlockLongerThanItsBufferIsNotRead) {
    server.handle("/big", [](const RecordedRequest&) {
        TestReply reply = TestReply::text("body");
        // The padding value alone is as long as the buffer, so the whole block cannot fit. The
        // cookie stands ahead of it to show that no partial block is used: even a cookie that
        // would have fitted is not reported, while the body still arrives.
        reply.headerLines = {"Set-Cookie: a=1; path=/", "X-Padding: " + std::string(kHeaderBufferBytes, 'p')};
        return reply;
    });
    const HttpResult result = run({.url = server.url("/big"), .wantCookies = true, .wantHeaders = true});
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.body, "body");
    EXPECT_EQ(result.rawHeaders, "");
    EXPECT_EQ(result.newCookies, "");
}

TEST_F(HttpRequestTest, callerCookiesReplaceTheSharedStore) {
    server.handle("/set", [](const RecordedRequest& request) {
        TestReply reply = TestReply::text("set");
        // Turns the query into the cookie, so "/set?sid=abc" answers with "Set-Cookie: sid=abc;
        // path=/" and one handler serves both calls.
        reply.headerLines.push_back("Set-Cookie: " + request.target().substr(request.target().find('?') + 1) +
                                    "; path=/");
        return reply;
    });
    server.reply("/see", TestReply::text("seen"));

    run({.url = server.url("/set?sid=abc")});
    run({.url = server.url("/see")});
    // With caller cookies: only those, and what the response sets stays out of the store.
    run({.url = server.url("/see"), .cookies = "a=1"});
    run({.url = server.url("/set?other=2"), .cookies = "a=1"});
    run({.url = server.url("/see")});

    const std::vector<RecordedRequest> requests = server.requests();
    // The order of the five calls matters, since the checks below go by index: 1 is the plain look
    // after "sid" was set, 2 the one with caller cookies, 4 the last plain look.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[1].header("Cookie"), "sid=abc");
    EXPECT_EQ(requests[2].headerCount("Cookie"), 1u);
    // Third line, straight after Host and User-Agent and ahead of the other defaults.
    EXPECT_EQ(requests[2].headerLines.at(2), "Cookie: a=1");
    // "other=2" is missing because the call that received it brought its own cookies; "sid" came
    // through both such calls unchanged.
    EXPECT_EQ(requests[4].header("Cookie"), "sid=abc");
}

TEST_F(HttpRequestTest, proxyIsAskedForTheWholeAddress) {
    server.reply("", TestReply::text("via proxy"));
    // Names under ".invalid" never resolve, so this request can only succeed if looking up the
    // host is left to the proxy.
    const std::string url = "http://shop.invalid:8080/p?x=1";
    const HttpResult result = run({.url = url, .proxy = server.hostAndPort()});
    EXPECT_EQ(result.body, "via proxy");
    const RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.requestLine, "GET http://shop.invalid:8080/p?x=1 HTTP/1.1");
    EXPECT_EQ(request.headerLines,
              (std::vector<std::string>{"Host: shop.invalid:8080", kUserAgentLine, kAcceptLine,
                                        "Referer: " + url, "Accept-Language: zh-cn"}));
    // A blank proxy setting is a direct connection.
    server.clearRequests();
    EXPECT_EQ(run({.url = server.url("/d"), .proxy = "  "}).body, "via proxy");
    EXPECT_EQ(onlyRequest().requestLine, "GET /d HTTP/1.1");
}

TEST_F(HttpRequestTest, credentialsAnswerTheServersChallenge) {
    server.handle("/auth", [](const RecordedRequest& request) {
        // The value must match the user name and password of the first call below, in the form
        // Basic authentication gives them.
        if (request.header("Authorization") == "Basic dTpwdw==") return TestReply::text("welcome");
        TestReply reply = TestReply::text("who?", 401);
        reply.headerLines.push_back("WWW-Authenticate: Basic realm=\"r\"");
        return reply;
    });
    EXPECT_EQ(run({.url = server.url("/auth"), .userName = "u", .password = "pw"}).body, "welcome");
    const std::vector<RecordedRequest> requests = server.requests();
    // Two requests for one call: the first goes out without credentials, and only the 401 with its
    // challenge makes the second one carry them. A server that never challenges would not see
    // them.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));
    // Blank credentials are none.
    EXPECT_EQ(run({.url = server.url("/auth"), .userName = " ", .password = ""}).body, "who?");
}

}  // namespace
}  // namespace kopirel::test
