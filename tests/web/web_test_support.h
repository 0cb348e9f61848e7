#pragma once
// What the web suites share: a loopback server per test and a clean shared cookie store.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/http_test_server.h"
#include "web/cookie_jar.h"
#include "web/http_global.h"
#include "web/http_request.h"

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

inline const std::string kAcceptLine =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";
inline const std::string kUserAgentLine = std::string("User-Agent: ") + kUserAgent;

}  // namespace kopirel::test
