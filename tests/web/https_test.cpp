// https addresses go over TLS and the server's certificate is verified: a server whose
// certificate no authority vouches for gets no request at all.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>

#include "support/httplib_thread.h"
#include "web/http_object.h"
#include "web/timed_request.h"
#include "web_test_support.h"

namespace kopirel::test {
namespace {

// Answers /x over TLS with the certificate and key from the test data, and counts the requests
// that reach the handler. The route is added before the start, so no request can find the server
// without it.
class SelfSignedServer {
public:
    SelfSignedServer()
        : tls(WEB_TEST_DIR "/data/self_signed_cert.pem", WEB_TEST_DIR "/data/self_signed_key.pem") {
        tls.server.Get("/x", [this](const httplib::Request&, httplib::Response& response) {
            ++answered;
            response.set_content("secret", "text/plain");
        });
        tls.start();
    }
    bool valid() const { return tls.server.is_valid() && tls.port > 0; }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(tls.port) + "/x"; }

    // Atomic because the handler raises it on a server thread while the test thread reads it.
    std::atomic<int> answered{0};

private:
    HttplibThread<httplib::SSLServer> tls;
};

class HttpsTest : public WebTest {};

TEST_F(HttpsTest, untrustedCertificateEndsTheRequestBeforeAnythingIsSent) {
    SelfSignedServer tls;
    // Without this check a server that failed to start would also give empty bodies and a count of
    // zero, and the test would prove nothing.
    ASSERT_TRUE(tls.valid());
    std::string cookies = "untouched";
    EXPECT_EQ(fetchWithTimeout(tls.url(), "", "", "", &cookies, "", 20), "");
    EXPECT_EQ(cookies, "untouched");
    EXPECT_EQ(fetchViaHttpObject(tls.url(), "", "", "", nullptr, "", 20), "");
    EXPECT_EQ(tls.answered.load(), 0);
    EXPECT_TRUE(waitForRequestThreads(std::chrono::seconds(30)));
}

}  // namespace
}  // namespace kopirel::test
