#include "upload/json_value.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace kopirel {
namespace {

std::string nested(int depth, std::string_view open, std::string_view inner, std::string_view close) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += inner;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

TEST(JsonValue, readsStrictJsonOnly) {
    struct Case {
        std::string text;
        const char* compact;  // serialize() of the document; nullptr: unreadable
    };
    const Case cases[] = {
        {R"( {"a":[1,-2.5e3,true,null,"x"],"b":{}} )", R"({"a":[1,-2.5e3,true,null,"x"],"b":{}})"},
        {"\r\n\t[ ]\n", "[]"},
        {"\xEF\xBB\xBF{\"a\":1}", R"({"a":1})"},  // a UTF-8 byte-order mark before the value
        {R"("\/\b\f\n\r\t\"\\")", R"("/\u0008\u000c\n\r\t\"\\")"},
        // What a lenient number reader took, and other near misses.
        {"+1", nullptr},
        {"1-2", nullptr},
        {".5", nullptr},
        {"1.2.3", nullptr},
        {"01", nullptr},
        {"1.", nullptr},
        {"-", nullptr},
        {"1e", nullptr},
        {"NaN", nullptr},
        {"1e400", nullptr},  // beyond a double's range
        // Structure.
        {"", nullptr},
        {"  ", nullptr},
        {"{", nullptr},
        {R"({"a":})", nullptr},
        {R"({"a" 1})", nullptr},
        {"{'a':1}", nullptr},
        {"[1,]", nullptr},
        {"[1] [2]", nullptr},
        {"{} x", nullptr},
        {"/**/ 1", nullptr},
        {"tru", nullptr},
        {std::string("1\0", 2), nullptr},
        {std::string("{}\0{}", 5), nullptr},
        // Strings: control characters, broken escapes, invalid UTF-8.
        {"\"\x01\"", nullptr},
        {std::string("\"a\0b\"", 5), nullptr},
        {R"("\x41")", nullptr},
        {R"("\u12")", nullptr},
        {R"("\ud800")", nullptr},  // a lone surrogate names no character
        {R"("\ud800\u0041")", nullptr},
        {R"("\udc00\ud800")", nullptr},
        {"\"\xC3\"", nullptr},
        {"\"\xE4\xB8\"", nullptr},
        {"\"\xFF\"", nullptr},
        {"\"\xC0\xAF\"", nullptr},      // an overlong "/"
        {"\"\xED\xA0\x80\"", nullptr},  // a surrogate written as UTF-8
    };
    for (const Case& c : cases) {
        const std::optional<JsonValue> doc = parseJson(c.text);
        if (c.compact == nullptr) {
            EXPECT_FALSE(doc) << c.text;
        } else {
            ASSERT_TRUE(doc) << c.text;
            EXPECT_EQ(doc->serialize(), c.compact) << c.text;
        }
    }
}

TEST(JsonValue, numbersKeepTheirDigitsAsWritten) {
    for (const char* digits :
         {"0", "-0", "7", "-42", "12345678901234567890", "18446744073709551616", "-9223372036854775809",
          "123456789012345678901234567890", "12.50", "0.10", "-0.0", "1E+2", "2.5e-07", "1e2"}) {
        const std::optional<JsonValue> doc = parseJson(std::string("{\"num_iid\":") + digits + "}");
        ASSERT_TRUE(doc) << digits;
        EXPECT_EQ((*doc)["num_iid"].kind(), JsonValue::Kind::Number);
        EXPECT_EQ((*doc)["num_iid"].text(), digits);
    }
}

// The JSON reader hands decimals over in the current locale's spelling for strtod; the text of
// the number must still be the one in the document.
TEST(JsonValue, decimalsKeepTheirPointUnderACommaLocale) {
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    const char* comma = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8", "de_DE"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            comma = name;
            break;
        }
    }
    if (comma == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
    const std::optional<JsonValue> doc = parseJson(R"({"price":12.50,"x":[1.5e3]})");
    std::setlocale(LC_NUMERIC, before.c_str());
    ASSERT_TRUE(doc) << comma;
    EXPECT_EQ((*doc)["price"].text(), "12.50");
    EXPECT_EQ((*doc)["x"].items().at(0).text(), "1.5e3");
}

TEST(JsonValue, escapesBecomeUtf8AndRawBytesStayAsTheyAre) {
    const std::optional<JsonValue> doc = parseJson(
        "[\"\\u0041\\u00e9\\u4e2d\", \"\\ud83d\\ude00\", \"\\uD83D\\uDE00\", "
        "\"\xE4\xB8\xAD\xF0\x9F\x98\x80\", "
        "\"\\u0000\"]");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->items().size(), 5U);
    EXPECT_EQ(doc->items()[0].text(), "A\xC3\xA9\xE4\xB8\xAD");
    EXPECT_EQ(doc->items()[1].text(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(doc->items()[2].text(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(doc->items()[3].text(), "\xE4\xB8\xAD\xF0\x9F\x98\x80");
    EXPECT_EQ(doc->items()[4].text(), std::string(1, '\0'));
    EXPECT_EQ(doc->items()[4].serialize(), R"("\u0000")");
}

TEST(JsonValue, nestingIsBoundedAtTheDepthLimit) {
    EXPECT_TRUE(parseJson(nested(kMaxJsonDepth, "[", "", "]")));
    EXPECT_TRUE(parseJson(nested(kMaxJsonDepth, "[", "1", "]")));
    EXPECT_FALSE(parseJson(nested(kMaxJsonDepth + 1, "[", "", "]")));
    const std::optional<JsonValue> objects = parseJson(nested(kMaxJsonDepth, "{\"a\":", "\"end\"", "}"));
    ASSERT_TRUE(objects);
    EXPECT_EQ(objects->at(nested(kMaxJsonDepth - 1, "a/", "a", "")).text(), "end");
    EXPECT_FALSE(parseJson(nested(kMaxJsonDepth + 1, "{\"a\":", "{}", "}")));
    EXPECT_FALSE(parseJson(nested(kMaxJsonDepth / 2 + 1, "[{\"a\":", "1", "}]")));
    EXPECT_FALSE(parseJson(nested(100000, "[", "", "]")));
}

TEST(JsonValue, membersKeepTheirOrderAndARepeatedNameItsFirstPlace) {
    const std::optional<JsonValue> doc = parseJson(R"({"z":1,"a":{"y":[2,3],"b":null},"m":"x","z":"last"})");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->members().size(), 3U);
    EXPECT_EQ(doc->members()[0].first, "z");
    EXPECT_EQ(doc->members()[1].first, "a");
    EXPECT_EQ(doc->members()[2].first, "m");
    EXPECT_EQ((*doc)["z"].text(), "last");
    EXPECT_EQ(doc->at("a/y").items().at(1).text(), "3");
    EXPECT_TRUE(doc->at("a/b").isNull());
    EXPECT_TRUE(doc->at("a/missing/deeper").isNull());
    EXPECT_EQ(doc->serialize(), R"({"z":"last","a":{"y":[2,3],"b":null},"m":"x"})");

    // Many members: each name still once, at its first place with its last value.
    std::string many = "{";
    for (int i = 0; i < 300; ++i) many += "\"k" + std::to_string(i % 100) + "\":" + std::to_string(i) + ",";
    many += "\"end\":true}";
    const std::optional<JsonValue> big = parseJson(many);
    ASSERT_TRUE(big);
    ASSERT_EQ(big->members().size(), 101U);
    EXPECT_EQ(big->members()[7].first, "k7");
    EXPECT_EQ((*big)["k7"].text(), "207");
    EXPECT_EQ(big->members()[100].first, "end");
}

TEST(JsonValue, writesWhatItReadsAndPassesNonAsciiBytesUnchanged) {
    JsonValue row = JsonValue::makeObject();
    row.set("title", JsonValue::makeString("\xD6\xD0\"q\"\\\n\x01\x7F"));
    row.set("num", JsonValue::makeNumber("12345678901234567890"));
    row.set("pictures", JsonValue::makeArray()).append(JsonValue::makeNumber("0"));
    row.set("done", JsonValue::makeBool(false));
    row.set("title", JsonValue::makeString("\xE4\xB8\xAD"));
    const std::string text = row.serialize();
    EXPECT_EQ(text,
              "{\"title\":\"\xE4\xB8\xAD\",\"num\":12345678901234567890,\"pictures\":[0],\"done\":false}");
    const std::optional<JsonValue> back = parseJson(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->serialize(), text);

    EXPECT_EQ(jsonQuote("\xD6\xD0\xFF\"\\\n\r\t\b\x1F\x7F"),
              "\"\xD6\xD0\xFF\\\"\\\\\\n\\r\\t\\u0008\\u001f\x7F\"");
}

}  // namespace
}  // namespace kopirel
