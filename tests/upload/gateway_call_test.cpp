#include "upload/gateway_call.h"

#include <gtest/gtest.h>

#include "download/md5.h"
#include "text/gbk.h"
#include "upload/json_value.h"

namespace kopirel {
namespace {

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
    };
    const Case cases[] = {
        {R"({"error_response":{"code":7,"msg":"App Call Limited","sub_code":"accesscontrol.limited-by-app-access-count","sub_msg":"ban 1s"}})",
         GatewayOutcome::PlatformError, true, false},
        {R"({"error_response":{"code":27,"msg":"Invalid session","sub_code":"invalid-sessionkey"}})",
         GatewayOutcome::PlatformError, false, true},
        {R"({"error_response":{"code":15,"msg":"Remote service error","sub_code":"isv.invalid-parameter:price"}})",
         GatewayOutcome::PlatformError, false, false},
        {"<html>busy</html>", GatewayOutcome::NoAnswer, false, false},
        {R"({"other_response":{}})", GatewayOutcome::NoAnswer, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const GatewayAnswer answer = readGatewayAnswer("taobao.item.add", c.body);
        EXPECT_EQ(answer.outcome, c.outcome);
        EXPECT_EQ(answer.callLimited(), c.limited);
        EXPECT_EQ(answer.sessionInvalid(), c.session);
    }
    const GatewayAnswer error = readGatewayAnswer("taobao.item.add", cases[2].body);
    EXPECT_EQ(error.error.describe(),
              "code=15 msg=Remote service error sub_code=isv.invalid-parameter:price");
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
