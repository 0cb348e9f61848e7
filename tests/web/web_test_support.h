#pragma once
// What the web suites share: a loopback server per test and a clean shared cookie store.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/http_test_server.h"
#include "web/cookie_jar.h"
#include "web/curl_transfer.h"
#include "web/http_global.h"
#include "web/http_request.h"
#include "web/timed_request.h"

namespace kopirel::test {

class WebTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initHttpGlobal(); }
    void SetUp() override { clearSharedCookies(); }

    // The only request the server saw; fails the test when it saw another number.
    RecordedRequest onlyRequest() const {
        const std::vector<RecordedRequest> all = server.requests();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? RecordedRequest{} : all.front();
    }
    std::string hostLine() const { return "Host: " + server.hostAndPort(); }

    HttpTestServer server;
};

// A case that runs on both ways the timed runner keeps its limit: the transfer on the calling
// thread (the usual one), and on a request thread of its own that the caller leaves at the limit
// (for a transport that resolves host names on the calling thread). The parameter says which.
class BothPathsTest : public WebTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        WebTest::SetUp();
        detail::setRequestThreadAlways(GetParam());
    }
    void TearDown() override {
        // No request thread may outlive its test, and every transfer is released once.
        EXPECT_TRUE(waitForRequestThreads(std::chrono::seconds(30)));
        EXPECT_EQ(detail::liveTransferCount(), 0);
        detail::setRequestThreadAlways(false);
        WebTest::TearDown();
    }
};

// The name of a BothPathsTest instance.
inline std::string requestPathName(const ::testing::TestParamInfo<bool>& path) {
    return path.param ? "onRequestThread" : "onCallingThread";
}

inline const std::string kAcceptLine =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";
inline const std::string kUserAgentLine = std::string("User-Agent: ") + kUserAgent;

}  // namespace kopirel::test
