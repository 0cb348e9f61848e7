/*
 * Checks how a request to the item gateway is put together, from the MD5 digest and the parameter
 * order up to the full address. The layers build on each other: parameters are sorted by name, the
 * signature is computed over the sorted pairs, and the query is those pairs followed by the sign.
 * Timestamps are passed in as text where a query is compared, which keeps the expected signature
 * reproducible. The body of the relay request uses the same digest with a simpler source text.
 */
#include "download/gateway_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download/md5.h"

namespace kopirel {
namespace {

TEST(Md5Hex, fullAndShortForm) {
    EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The short form is the middle 16 of the 32 digits: the first 8 and the last 8 are cut off.
    EXPECT_EQ(md5Hex("abc", true), "3cd24fb0d6963f7d");
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    // GBK bytes are digested as they are, zero bytes included.
    EXPECT_EQ(md5Hex(std::string("a\0b", 3)).size(), 32u);
    // The explicit length 3 keeps the zero byte in the string. Code that stopped at the zero would
    // digest just "a" and make both sides equal.
    EXPECT_NE(md5Hex(std::string("a\0b", 3)), md5Hex("a"));
}

TEST(GatewaySignature, reproducesThePlatformsPublishedExample) {
    std::vector<RequestParameter> pairs = {
        {"method", "taobao.item.seller.get"},
        {"app_key", "12345678"},
        {"session", "test"},
        {"timestamp", "2016-01-01 12:00:00"},
        {"format", "json"},
        {"v", "2.0"},
        {"sign_method", "md5"},
        {"fields", "num_iid,title,nick,price,num"},
        {"num_iid", "11223344"},
    };
    // The pairs are listed unsorted and must be sorted first, as the signature depends on their
    // order.
    sortParameters(pairs);
    EXPECT_EQ(gatewaySignature("helloworld", pairs), "66987CB115214E59E6EC978214934FB8");
}

TEST(SortParameters, byUnsignedBytesPrefixFirst) {
    // "B" is 0x42 and comes before "a" at 0x61. The name starting with 0xB0 must come last;
    // compared as signed char it would be negative and come first.
    std::vector<RequestParameter> pairs = {
        {"v", "1"}, {"\xB0\xA1", "gbk"}, {"ab", "2"}, {"a", "3"}, {"B", "4"}};
    sortParameters(pairs);
    std::vector<std::string> names;
    for (const auto& p : pairs) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "ab", "v", "\xB0\xA1"}));
}

TEST(GatewayTimestamp, fourDigitYearAndTwoDigitFields) {
    EXPECT_EQ(gatewayTimestamp({2016, 1, 1, 0, 0, 0}), "2016-01-01 00:00:00");
    EXPECT_EQ(gatewayTimestamp({2015, 6, 16, 9, 5, 7}), "2015-06-16 09:05:07");
    EXPECT_EQ(gatewayTimestamp({2015, 12, 31, 23, 59, 59}), "2015-12-31 23:59:59");
}

const AppCredential kCredential{"12345601", "0123456789abcdef0123456789abcdef"};

std::vector<RequestParameter> itemParameters(const std::string& itemId) {
    return {{"fields", std::string(kItemFields)}, {"num_iid", itemId}};
}

TEST(GatewayQuery, itemRequestOrderAndSignature) {
    const std::string query =
        buildGatewayQuery(kCredential, "taobao.item.get", itemParameters("1"), "2016-01-01 00:00:00");
    const std::string expectedPairs = "app_key=12345601&fields=" + std::string(kItemFields) +
                                      "&format=xml&method=taobao.item.get&num_iid=1&sign_method=md5"
                                      "&timestamp=2016-01-01 00:00:00&v=2.0";
    ASSERT_EQ(query.substr(0, expectedPairs.size()), expectedPairs);
    // The signed text is names and values run together without "=" or "&", with the secret in
    // front and behind. The sign is its MD5 in upper case.
    const std::string source =
        kCredential.appSecret + "app_key12345601fields" + std::string(kItemFields) +
        "formatxmlmethodtaobao.item.getnum_iid1sign_methodmd5timestamp2016-01-01 00:00:00v2.0" +
        kCredential.appSecret;
    std::string expectedSign = md5Hex(source);
    for (auto& c : expectedSign) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(query.substr(expectedPairs.size()), "&sign=" + expectedSign);
}

TEST(GatewayQuery, changedSecretChangesOnlyTheSignature) {
    AppCredential other = kCredential;
    other.appSecret.back() = 'e';
    const std::string a =
        buildGatewayQuery(kCredential, "taobao.item.get", itemParameters("7"), "2016-01-01 00:00:00");
    const std::string b =
        buildGatewayQuery(other, "taobao.item.get", itemParameters("7"), "2016-01-01 00:00:00");
    // Everything up to and including "&sign=", 6 characters, must match; only the 32 digits after
    // it may differ.
    const auto cut = a.rfind("&sign=");
    ASSERT_NE(cut, std::string::npos);
    EXPECT_EQ(a.substr(0, cut + 6), b.substr(0, cut + 6));
    EXPECT_NE(a.substr(cut), b.substr(cut));
    EXPECT_EQ(a.size() - cut, 6u + 32u);
}

TEST(GatewayQuery, dropsEmptyPairsAfterSortingAndRefusesEmptyCredential) {
    // A pair is dropped when its name or its value is empty, so neither num_iid nor "x" shows up.
    const std::string query =
        buildGatewayQuery(kCredential, "m", {{"num_iid", ""}, {"", "x"}, {"a", "1"}}, "t");
    EXPECT_EQ(query.substr(0, query.find("&sign=")),
              "a=1&app_key=12345601&format=xml&method=m&sign_method=md5&timestamp=t&v=2.0");

    EXPECT_EQ(buildGatewayQuery({"", "secret"}, "m", {}, "t"), "");
    EXPECT_EQ(buildGatewayQuery({"12345678", ""}, "m", {}, "t"), "");
    // Without a secret the whole address is empty, not the bare gateway prefix.
    EXPECT_EQ(buildGatewayAddress("http://gw/router/rest?", {"12345678", ""}, "m", {}), "");
}

TEST(GatewayAddress, gatewayPrefixThenQuery) {
    const std::string address =
        buildGatewayAddress("http://gw/router/rest?", kCredential, "taobao.item.get", itemParameters("42"));
    // Searching backwards from position 0 can match only there, which makes this a prefix test.
    EXPECT_EQ(address.rfind("http://gw/router/rest?app_key=12345601&fields=", 0), 0u);
    EXPECT_NE(address.find("&num_iid=42&"), std::string::npos);
}

TEST(RelayRequestBody, idAndHashOfIdWithSecret) {
    // The digest covers the id directly followed by the secret, with no separator.
    EXPECT_EQ(relayRequestBody("123", kCredential), "_id=123&m=" + md5Hex("123" + kCredential.appSecret));
}

}  // namespace
}  // namespace kopirel
