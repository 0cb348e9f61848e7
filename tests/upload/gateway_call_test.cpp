#include "upload/gateway_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "download/md5.h"
#include "support/http_test_server.h"
#include "support/other_loopback_host.h"
#include "support/zone_scope.h"
#include "text/gbk.h"
#include "upload/json_value.h"
#include "web/web_request.h"

namespace kopirel {
namespace {

using test::HttpTestServer;
using test::RecordedRequest;
using test::TestReply;

// The multipart parts of a body as name -> value, read independently of the writer.
std::map<std::string, std::string> partsOf(const std::string& body, const std::string& boundary) {
    std::map<std::string, std::string> parts;
    const std::string delimiter = "--" + boundary;
    std::size_t at = body.find(delimiter);
    while (at != std::string::npos) {
        const std::size_t start = at + delimiter.size();
        if (body.compare(start, 2, "--") == 0) break;
        const std::size_t next = body.find(delimiter, start);
        const std::string part = body.substr(start + 2, next - start - 4);
        const std::size_t nameAt = part.find("name=\"") + 6;
        const std::string name = part.substr(nameAt, part.find('"', nameAt) - nameAt);
        parts[name] = part.substr(part.find("\r\n\r\n") + 4);
        at = next;
    }
    return parts;
}

TEST(GatewayCall, aPictureGoesUpAsMultipartAndIsLeftOutOfTheSignature) {
    const std::string picture = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(100, '\0') + "--";
    const GatewayRequest request =
        buildGatewayPost("http://gw.test/router/rest?", {"12345678", "SECRET"}, "SESSION1",
                         "taobao.item.img.upload", {{"num_iid", "42"}, {"position", "1"}, {"title", "标题"}},
                         {{"image", "a.jpg", "image/jpeg", picture}}, "2024-01-02 03:04:05");
    EXPECT_EQ(request.url, "http://gw.test/router/rest");
    ASSERT_TRUE(request.contentType.starts_with("multipart/form-data; boundary="));
    auto parts = partsOf(request.body, request.contentType.substr(30));
    EXPECT_EQ(parts["image"], picture);
    EXPECT_EQ(parts["title"], "\xE6\xA0\x87\xE9\xA2\x98");  // sent as UTF-8
    EXPECT_EQ(parts["format"], "json");
    EXPECT_EQ(parts["session"], "SESSION1");
    // Every text part but sign, sorted by name, between the secret twice.
    std::string source = "SECRET";
    for (const auto& [name, value] : parts) {
        if (name != "image" && name != "sign") source += name + value;
    }
    source += "SECRET";
    EXPECT_EQ(parts["sign"], asciiUpper(md5Hex(source)));
}

// A name is the caller's text; whatever it holds, each part keeps exactly its two header lines
// and the quotes around the names hold.
TEST(MultipartBody, namesCannotBreakThePartsHeaderLines) {
    struct Case {
        const char* name;
        std::string fieldName;
        FormFile file;
        std::string disposition;  // the file part's Content-Disposition line
        std::string contentType;
    };
    const Case cases[] = {
        {"plain",
         "title",
         {"image", "a.jpg", "image/jpeg", "JPEG"},
         "Content-Disposition: form-data; name=\"image\"; filename=\"a.jpg\"",
         "Content-Type: image/jpeg"},
        {"a quote ends no quotes",
         "t\"x",
         {"image", "a\".jpg\"; name=\"evil", "image/jpeg", "JPEG"},
         "Content-Disposition: form-data; name=\"image\"; filename=\"a%22.jpg%22; name=%22evil\"",
         "Content-Type: image/jpeg"},
        {"a line end starts no header",
         "t\r\nX-Injected: 1",
         {"im\r\nX-Injected: 2", "a.jpg\nX-Injected: 3\r", "image/jpeg\r\nX-Injected: 4", "JPEG"},
         "Content-Disposition: form-data; name=\"im%0D%0AX-Injected: 2\"; filename=\"a.jpg%0AX-Injected: "
         "3%0D\"",
         "Content-Type: application/octet-stream"},
        {"a backslash escapes nothing",
         "t\\",
         {"image", "dir\\", "image/jpeg", "JPEG"},
         "Content-Disposition: form-data; name=\"image\"; filename=\"dir%5C\"",
         "Content-Type: image/jpeg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = multipartBody({{c.fieldName, "v"}}, {c.file}, "BOUNDARY");
        const std::vector<std::string> lines = gbkSplit(body, "\r\n");
        ASSERT_EQ(lines.size(), 12u) << body;
        EXPECT_EQ(lines[0], "--BOUNDARY");
        EXPECT_TRUE(lines[1].starts_with("Content-Disposition: form-data; name=\"")) << lines[1];
        EXPECT_EQ(std::count(lines[1].begin(), lines[1].end(), '"'), 2) << lines[1];
        EXPECT_EQ(lines[2], "Content-Type: text/plain; charset=UTF-8");
        EXPECT_EQ(lines[5], "--BOUNDARY");
        EXPECT_EQ(lines[6], c.disposition);
        EXPECT_EQ(lines[7], c.contentType);
        EXPECT_EQ(lines[9], "JPEG");
        EXPECT_EQ(lines[10], "--BOUNDARY--");
        EXPECT_EQ(body.find("\r\nX-Injected"), std::string::npos);
    }
}

TEST(GatewayCall, answersAreReadIntoTheResponseOrThePlatformsError) {
    const GatewayAnswer ok = readGatewayAnswer(
        "taobao.item.add", R"({"item_add_response":{"item":{"num_iid":123456,"created":"x"}}})");
    ASSERT_EQ(ok.outcome, GatewayOutcome::Ok);
    EXPECT_EQ(ok.response.at("item/num_iid").text(), "123456");

    struct Case {
        const char* body;
        GatewayOutcome outcome;
        bool limited;
        bool session;
        bool retryLater;
        bool unknownWhetherDone;
    };
    const Case cases[] = {
        {R"({"error_response":{"code":7,"msg":"App Call Limited","sub_code":"accesscontrol.limited-by-app-access-count","sub_msg":"ban 1s"}})",
         GatewayOutcome::PlatformError, true, false, false, false},
        {R"({"error_response":{"code":27,"msg":"Invalid session","sub_code":"invalid-sessionkey"}})",
         GatewayOutcome::PlatformError, false, true, false, false},
        {R"({"error_response":{"code":15,"msg":"Remote service error","sub_code":"isv.invalid-parameter:price"}})",
         GatewayOutcome::PlatformError, false, false, false, false},
        // The platform's own service failed: the call may be made again later.
        {R"({"error_response":{"code":15,"msg":"Remote service error","sub_code":"isp.service-unavailable"}})",
         GatewayOutcome::PlatformError, false, false, true, false},
        {R"({"error_response":{"code":10,"msg":"Service currently unavailable"}})",
         GatewayOutcome::PlatformError, false, false, true, false},
        // The back end did not answer the gateway in time: it may still have made the item.
        {R"({"error_response":{"code":15,"msg":"Remote service error","sub_code":"isp.remote-service-timeout"}})",
         GatewayOutcome::PlatformError, false, false, true, true},
        {R"({"error_response":{"code":15,"msg":"Remote service error","sub_code":"isp.top-remote-connection-timeout"}})",
         GatewayOutcome::PlatformError, false, false, true, true},
        // The platform's call limit is a limit, whatever its code says.
        {R"({"error_response":{"code":15,"msg":"Remote service error","sub_code":"isp.call-limited"}})",
         GatewayOutcome::PlatformError, true, false, false, false},
        {"<html>busy</html>", GatewayOutcome::NoAnswer, false, false, false, true},
        {R"({"other_response":{}})", GatewayOutcome::NoAnswer, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const GatewayAnswer answer = readGatewayAnswer("taobao.item.add", c.body);
        EXPECT_EQ(answer.outcome, c.outcome);
        EXPECT_EQ(answer.callLimited(), c.limited);
        EXPECT_EQ(answer.sessionInvalid(), c.session);
        EXPECT_EQ(answer.retryLater(), c.retryLater);
        EXPECT_EQ(answer.unknownWhetherDone(), c.unknownWhetherDone);
    }
    const GatewayAnswer error = readGatewayAnswer("taobao.item.add", cases[2].body);
    EXPECT_EQ(error.error.describe(),
              "code=15 msg=Remote service error sub_code=isv.invalid-parameter:price");
}

// The Unix time of a gateway timestamp read as UTC+8; -1 when it is not one.
std::int64_t unixTimeOfBeijingStamp(const std::string& stamp) {
    std::tm fields{};
    const char* end = strptime(stamp.c_str(), "%Y-%m-%d %H:%M:%S", &fields);
    if (end == nullptr || *end != '\0') return -1;
    return static_cast<std::int64_t>(timegm(&fields)) - 8 * 3600;
}

constexpr const char* kAddAnswer = R"({"item_add_response":{"item":{"num_iid":123456}}})";

class GatewayCallTest : public ::testing::Test {
protected:
    GatewayAnswer call(GatewayCallKind kind = GatewayCallKind::Creates) const {
        return callGateway(server.url("/router/rest?"), {"12345678", "SECRET"}, "SESSION1", "taobao.item.add",
                           {{"title", "标题"}}, {}, kind);
    }

    HttpTestServer server;
};

// The platform allows 10 minutes either side of its own clock (UTC+8): a machine set to another
// zone still stamps its calls in UTC+8, on the upload's calls and on the download's.
TEST_F(GatewayCallTest, callsAreStampedWithTheGatewaysTimeWhateverTheLocalZone) {
    server.reply("/router/rest", TestReply::text(kAddAnswer));
    for (const char* zone : {"UTC", "America/New_York", "Asia/Shanghai"}) {
        SCOPED_TRACE(zone);
        const test::ZoneScope scope(zone);
        const std::int64_t before = std::time(nullptr);
        EXPECT_EQ(call().outcome, GatewayOutcome::Ok);
        const std::string address = buildGatewayAddress("http://gw.test/router/rest?", {"12345678", "SECRET"},
                                                        "taobao.item.get", {{"num_iid", "1"}});
        const std::int64_t after = std::time(nullptr);

        const std::int64_t posted =
            unixTimeOfBeijingStamp(queryValue("?" + server.requests().back().body, "timestamp"));
        EXPECT_GE(posted, before);
        EXPECT_LE(posted, after);
        const std::size_t at = address.find("timestamp=") + 10;
        const std::int64_t queried = unixTimeOfBeijingStamp(address.substr(at, 19));
        EXPECT_GE(queried, before);
        EXPECT_LE(queried, after);
    }
}

// What the run needs to decide about a row: nothing sent, sent to nobody's answer, or sent
// elsewhere (a redirect to another host, which is never followed: the signed form with the
// shop's session would go with it).
TEST_F(GatewayCallTest, callsWithoutAnAnswerSayWhetherAnythingWasSent) {
    test::OtherLoopbackHost other;
    ASSERT_TRUE(other.listening());
    server.reply("/router/rest", TestReply::redirect(other.url("/router/rest"), 307));
    const GatewayAnswer redirected = call();
    EXPECT_EQ(redirected.outcome, GatewayOutcome::Redirected);
    EXPECT_NE(redirected.transport.find(other.url("/router/rest")), std::string::npos)
        << redirected.transport;
    EXPECT_EQ(other.arrivals(), 0);
    EXPECT_FALSE(redirected.retryLater());

    server.reply("/router/rest", TestReply::text("<html>502 Bad Gateway</html>", 502));
    const GatewayAnswer unreadable = call();
    EXPECT_EQ(unreadable.outcome, GatewayOutcome::NoAnswer);
    EXPECT_NE(unreadable.transport.find("502"), std::string::npos) << unreadable.transport;

    std::string refusedGateway;
    {
        HttpTestServer gone;
        refusedGateway = gone.url("/router/rest?");
    }
    const GatewayAnswer refused =
        callGateway(refusedGateway, {"12345678", "SECRET"}, "S", "taobao.item.add", {});
    EXPECT_EQ(refused.outcome, GatewayOutcome::NotSent);
    EXPECT_EQ(refused.transport, describeWebError(WebError::NotSent));

    const std::size_t before = server.requestCount();
    const GatewayAnswer noSecret =
        callGateway(server.url("/router/rest?"), {"12345678", ""}, "S", "taobao.item.add", {});
    EXPECT_EQ(noSecret.outcome, GatewayOutcome::NotSent);
    EXPECT_FALSE(noSecret.transport.empty());
    EXPECT_EQ(server.requestCount(), before);
}

// The gateway takes a call on a kept-alive connection and closes it without answering. A call
// that creates something arrives once (its row is then "unknown whether done"); a reading call may
// be sent again by the transport and gets its answer.
TEST_F(GatewayCallTest, aCallThatCreatesSomethingIsSentOnce) {
    auto arrivals = std::make_shared<std::atomic<int>>(0);
    server.reply("/warm", TestReply::text("{}"));
    server.handle("/router/rest", [arrivals](const RecordedRequest&) {
        return ++*arrivals == 1 ? TestReply::dropped() : TestReply::text(kAddAnswer);
    });
    const auto warmUp = [this] {
        callGateway(server.url("/warm?"), {"12345678", "SECRET"}, "S", "taobao.item.add", {}, {},
                    GatewayCallKind::Reads);
    };

    warmUp();
    const GatewayAnswer created = call(GatewayCallKind::Creates);
    EXPECT_EQ(created.outcome, GatewayOutcome::NoAnswer);
    EXPECT_TRUE(created.unknownWhetherDone());
    EXPECT_EQ(created.transport, describeWebError(WebError::ConnectionLost));
    EXPECT_EQ(arrivals->load(), 1);

    arrivals->store(0);
    warmUp();
    EXPECT_EQ(call(GatewayCallKind::Reads).outcome, GatewayOutcome::Ok);
    EXPECT_EQ(arrivals->load(), 2);
}

TEST(JsonValue, readsWellFormedDocumentsAndRefusesTheRest) {
    const auto doc = parseJson(R"( {"a":[1,-2.5e3,true,null,"x\"\u4e2d\ud83d\ude00"],"b":{"c":""}} )");
    ASSERT_TRUE(doc);
    EXPECT_EQ((*doc)["a"].items().at(1).text(), "-2.5e3");
    EXPECT_EQ((*doc)["a"].items().at(4).text(), "x\"\xE4\xB8\xAD\xF0\x9F\x98\x80");
    EXPECT_TRUE(doc->at("b/c").kind() == JsonValue::Kind::String);
    EXPECT_TRUE(doc->at("b/missing/deeper").isNull());
    EXPECT_EQ(parseJson(doc->serialize())->serialize(), doc->serialize());
    for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "\"\x01\"", "{} x", "tru"}) {
        EXPECT_FALSE(parseJson(bad)) << bad;
    }
    EXPECT_FALSE(parseJson(std::string(200, '[') + std::string(200, ']')));
}

}  // namespace
}  // namespace kopirel
