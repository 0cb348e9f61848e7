// https addresses go over TLS and the server's certificate is verified: a server whose
// certificate no authority vouches for gets no request at all.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "web/http_object.h"
#include "web/timed_request.h"
#include "web_test_support.h"

namespace kopirel::test {
namespace {

class SelfSignedServer {
public:
    SelfSignedServer()
        : listener(WEB_TEST_DIR "/data/self_signed_cert.pem", WEB_TEST_DIR "/data/self_signed_key.pem") {
        listener.Get("/x", [this](const httplib::Request&, httplib::Response& response) {
            ++answered;
            response.set_content("secret", "text/plain");
        });
        port = listener.bind_to_any_port("127.0.0.1");
        serverThread = std::thread([this] { listener.listen_after_bind(); });
        while (!listener.is_running()) std::this_thread::yield();
    }
    ~SelfSignedServer() {
        listener.stop();
        serverThread.join();
    }
    bool valid() const { return listener.is_valid() && port > 0; }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port) + "/x"; }

    std::atomic<int> answered{0};

private:
    httplib::SSLServer listener;
    int port = 0;
    std::thread serverThread;
};

class HttpsTest : public WebTest {};

TEST_F(HttpsTest, untrustedCertificateEndsTheRequestBeforeAnythingIsSent) {
    SelfSignedServer tls;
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
