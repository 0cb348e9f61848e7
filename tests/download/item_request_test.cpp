/*
 * Runs fetchItemDetails against an in-process FakeMarketplace that plays the gateway and both
 * relays. The fixture points the three addresses at the fake and registers one secret for three
 * keys, so a test picks its route through the key alone. After a call, the tests compare the
 * returned text with the stored reply and read from itemCalls() what arrived: endpoint, method,
 * parameters, body and whether it was accepted.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/address_settings.h"
#include "download/gateway_request.h"
#include "download/item_record.h"
#include "download/xml_reader.h"
#include "support/fake_marketplace.h"
#include "web/http_global.h"
#include "web/timed_request.h"

namespace kopirel {
namespace {

using test::FakeMarketplace;

const std::string kSecret = "0123456789abcdef0123456789abcdef";
const std::string kReply = "<item_get_response><item><title>T</title></item></item_get_response>";

class FetchItemDetails : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initHttpGlobal(); }
    // Request threads finish before the process tears down the runner they report to.
    static void TearDownTestSuite() { waitForRequestThreads(std::chrono::seconds(10)); }

    // The fixture is rebuilt for each test, so the list of recorded calls starts empty; the
    // empty-credential test depends on that.
    FetchItemDetails() {
        addresses.openPlatformGateway = market.gatewayAddress();
        addresses.relayEndpoint99 = market.relay99Base();
        addresses.relayEndpoint88 = market.relay88Base();
        for (const char* key : {"12345601", "12345699", "12345688"}) market.addCredential(key, kSecret);
        market.setItemReply("1001", kReply);
    }

    FakeMarketplace market;
    AddressSettings addresses;
};

TEST_F(FetchItemDetails, routesByTheLastTwoCharactersOfTheKey) {
    struct Case {
        const char* appKey;
        const char* endpoint;
        const char* method;
    };
    const Case cases[] = {
        {"12345601", "gateway", "GET"},
        {"12345699", "relay99", "POST"},
        {"12345688", "relay88", "POST"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.appKey);
        // The three rows share one market and its call list grows, so each row checks for one call
        // more than before instead of a fixed count.
        const std::size_t before = market.itemCalls().size();
        EXPECT_EQ(fetchItemDetails("1001", {c.appKey, kSecret}, addresses), kReply);
        const auto calls = market.itemCalls();
        ASSERT_EQ(calls.size(), before + 1);
        const auto& call = calls.back();
        EXPECT_EQ(call.endpoint, c.endpoint);
        EXPECT_EQ(call.method, c.method);
        EXPECT_TRUE(call.accepted) << call.refusal;
        EXPECT_EQ(call.itemId, "1001");
        if (call.endpoint != "gateway") {
            // A relay gets the item id and a digest of the id followed directly by the secret; the
            // body does not carry the key.
            EXPECT_EQ(call.body, "_id=1001&m=" + FakeMarketplace::md5Of("1001" + kSecret));
        }
    }
}

TEST_F(FetchItemDetails, gatewayQueryOrderBlanksAndFields) {
    ASSERT_EQ(fetchItemDetails("1001", {"12345601", kSecret}, addresses), kReply);
    const auto call = market.itemCalls().back();
    std::vector<std::string> names;
    for (const auto& [name, value] : call.parameters) names.push_back(name);
    // The first eight names are in alphabetical order. The signature comes last, although "sign"
    // would sort before "sign_method".
    EXPECT_EQ(names, (std::vector<std::string>{"app_key", "fields", "format", "method", "num_iid",
                                               "sign_method", "timestamp", "v", "sign"}));
    // Positions 1 and 6 are "fields" and "timestamp" in the order checked above.
    EXPECT_EQ(call.parameters[1].second, std::string(kItemFields));  // the final blank arrived too
    EXPECT_EQ(call.target.find(' '), std::string::npos);             // sent as %20
    EXPECT_EQ(call.parameters[6].second.size(), 19u);                // "yyyy-mm-dd hh:mm:ss"
}

TEST_F(FetchItemDetails, refusedCallsComeBackAsErrorReplies) {
    struct Case {
        const char* name;
        AppCredential credential;
        const char* itemId;
    };
    // The first secret differs from the registered one in its first character only, so the length
    // cannot be what gets it refused.
    const Case cases[] = {
        {"gateway, other secret", {"12345601", "1123456789abcdef0123456789abcdef"}, "1001"},
        {"relay 99, other secret", {"12345699", "x"}, "1001"},
        {"relay 88, other secret", {"12345688", "x"}, "1001"},
        {"unknown item", {"12345601", kSecret}, "999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XmlReader reader;
        reader.load(fetchItemDetails(c.itemId, c.credential, addresses));
        EXPECT_TRUE(isErrorReply(reader));
        // The call did reach the fake and was refused there, unlike the calls of the next test,
        // which are not sent.
        EXPECT_FALSE(market.itemCalls().back().accepted);
    }
}

TEST_F(FetchItemDetails, emptyCredentialOrUnreachablePartyGivesAnEmptyReply) {
    EXPECT_EQ(fetchItemDetails("1001", {"12345601", ""}, addresses), "");
    EXPECT_EQ(fetchItemDetails("1001", {"", kSecret}, addresses), "");
    EXPECT_TRUE(market.itemCalls().empty());

    AddressSettings unreachable = addresses;
    // Only this address is cleared because the key ends in 99 and so uses no other.
    unreachable.relayEndpoint99 = "";  // no relay configured
    EXPECT_EQ(fetchItemDetails("1001", {"12345699", kSecret}, unreachable), "");
}

}  // namespace
}  // namespace kopirel
