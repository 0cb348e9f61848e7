// Smoke test of the loopback marketplace: the real program is started on a free port, asked for each
// kind of page and reply over HTTP, and stopped with SIGTERM. The protocol checks here are written
// from the marketplace's documented behaviour, independently of the simulator's own code.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <iconv.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sim_shop_client.h"
#include "support/simulator_process.h"

namespace {

using namespace kopirel::test::simshop;

const char* kRelayKey = "23456799";
const char* kRelaySecret = "abcdefabcdefabcdefabcdefabcdefab";
const char* kRefusedKey = "34567812";
const char* kRefusedSecret = "11112222333344445555666677778888";

// The literals in this file are UTF-8 while the shop and item pages are compared as GBK bytes, so
// every Chinese text searched for in them passes through here first.
std::string toGbk(const std::string& utf8) {
    iconv_t converter = iconv_open("GBK", "UTF-8");
    std::string input = utf8;
    // A GBK character takes at most two bytes and a UTF-8 one at least one, so twice the input
    // length is enough. iconv counts outLeft down and the final resize cuts the unused tail: "排序"
    // is 6 bytes, gets 16, uses 4 and leaves 12.
    std::string output(input.size() * 2 + 4, '\0');
    char* in = input.data();
    char* out = output.data();
    size_t inLeft = input.size();
    size_t outLeft = output.size();
    iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    output.resize(output.size() - outLeft);
    return output;
}

using kopirel::test::SimItem;

// Ties the process wrapper to the program path in the MARKETPLACE_SIM macro. Each test builds its
// own instance with its own flags, so no state passes from one test to the next.
class Simulator : public kopirel::test::SimulatorProcess {
public:
    explicit Simulator(std::vector<std::string> flags)
        : SimulatorProcess(MARKETPLACE_SIM, std::move(flags)) {}
};

std::string gatewayQuery(const std::string& key, const std::string& secret, const std::string& itemId,
                         bool spoil, long offsetSeconds = 0) {
    std::vector<std::pair<std::string, std::string>> pairs{
        {"fields",
         "title,price,sku,item_img.url,prop_img.url,prop_img.properties,location,desc,wireless_desc "},
        {"num_iid", itemId},
        {"app_key", key},
        {"format", "xml"},
        {"sign_method", "md5"},
        {"v", "2.0"},
        {"method", "taobao.item.get"}};
    pairs.emplace_back("timestamp", gmt8Stamp(offsetSeconds));
    std::sort(pairs.begin(), pairs.end());
    std::string source = secret;
    for (const auto& [name, value] : pairs) source += name + value;
    source += secret;
    std::string sign = md5(source, true);
    if (spoil) sign[0] = sign[0] == 'A' ? 'B' : 'A';
    std::string query;
    for (const auto& [name, value] : pairs) query += name + "=" + value + "&";
    query += "sign=" + sign;
    std::string encoded;
    for (char c : query) encoded += c == ' ' ? std::string("%20") : std::string(1, c);
    return "/router/rest?" + encoded;
}

TEST(MarketplaceSim, PrintsItsPortAndStopsCleanlyOnSigterm) {
    Simulator sim({});
    ASSERT_GT(sim.port, 0);
    auto reply = sim.client().Get("/_sim/health");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(sim.stop(), 0);
    // The port is asked again after the stop: getting no response shows that the listener is gone,
    // which the exit status alone would not prove.
    EXPECT_FALSE(httplib::Client("127.0.0.1", sim.port).Get("/_sim/health"));
}

// The shop's search page gives the item total and page count; each listing page holds its items between
// "排序" and "到第" in the markup of the shop's layout, found by that layout's item and price patterns.
struct LayoutCase {
    int layout;
    const char* itemPattern;
    const char* pricePattern;
    // Capture group numbers in itemPattern. Layout 3 has the title ahead of the address, so its
    // groups are 2 and 1 where the others have 1 and 2. The price needs no such field, being group
    // 1 in every pattern.
    int idGroup;
    int titleGroup;
};

// GoogleTest finds this by argument lookup and prints "layout 3" in failure messages; without it
// the parameter would be shown as raw bytes.
void PrintTo(const LayoutCase& layout, std::ostream* out) {
    *out << "layout " << layout.layout;
}

class ListingLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ListingLayouts, SearchPageAndListingPageFollowTheLayout) {
    const LayoutCase& layout = GetParam();
    // 45 items at 20 a page make three pages of 20, 20 and 5, which is where the "1/3" below comes
    // from. Page 2 is then a full page with neighbours on both sides.
    Simulator sim({"--layout", std::to_string(layout.layout), "--shops", "2", "--items", "45", "--page-size",
                   "20", "--page-marker", "1", "--seed", "7"});
    ASSERT_GT(sim.port, 0);
    // The search page picks the shop by the Host header, while the listing request further down
    // names it in the path; both ways must lead to shop 2.
    auto search =
        sim.client().Get("/search.htm?search=y", {{"Host", "shop2.shop.test:" + std::to_string(sim.port)}});
    ASSERT_TRUE(search);
    EXPECT_NE(search->body.find(toGbk("共搜索到<span>45</span>个符合条件的商品。")), std::string::npos);
    EXPECT_EQ(between(search->body, "<span class=\"page-info\">", "</span>"), "1/3");

    auto listing = sim.client().Get("/shop/2/search.htm?&pageNum=2");
    ASSERT_TRUE(listing);
    const std::string& page = listing->body;
    // If the first mark is missing, start is npos and the second search also gives npos. The
    // asserts then end the test before substr, which would throw on such a start.
    size_t start = page.find(toGbk("排序"));
    size_t end = page.find(toGbk("到第"), start);
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    std::string part = page.substr(start, end - start);

    std::vector<SimItem> expected;
    for (const SimItem& item : sim.items()) {
        // Items are numbered from 1 within a shop, so page 2 holds 21 to 40. The loop below
        // compares by position, so the page must list them in the order of sim.items().
        if (item.shop == 2 && item.index > 20 && item.index <= 40) expected.push_back(item);
    }
    ASSERT_EQ(expected.size(), 20u);
    // The expressions run over GBK bytes, not characters, so the pattern is converted as well;
    // layout 3's price pattern contains a Chinese character and would not match otherwise.
    std::regex itemPattern(toGbk(layout.itemPattern), std::regex::icase);
    std::regex pricePattern(toGbk(layout.pricePattern), std::regex::icase);
    // The matches hold iterators into part, which must stay alive and unchanged until the loop is
    // done.
    std::vector<std::smatch> items(std::sregex_iterator(part.begin(), part.end(), itemPattern),
                                   std::sregex_iterator());
    std::vector<std::smatch> prices(std::sregex_iterator(part.begin(), part.end(), pricePattern),
                                    std::sregex_iterator());
    // Both counts are asserted before the loop because it indexes items, prices and expected with
    // the same j.
    ASSERT_EQ(items.size(), expected.size());
    ASSERT_EQ(prices.size(), expected.size());
    for (size_t j = 0; j < items.size(); ++j) {
        SCOPED_TRACE(j);
        std::string id = items[j][layout.idGroup].str();
        // Layout 1 captures the whole address, so the id is cut out of it, and an "&" must follow
        // the id there. The other patterns start right after "id=", and the next line drops
        // further parameters: "123&x=1" becomes "123".
        if (layout.layout == 1) id = between(id, "id=", "&");
        id = id.substr(0, id.find('&'));
        EXPECT_EQ(id, expected[j].id);
        std::string title = items[j][layout.titleGroup].str();
        std::string wanted = toGbk(expected[j].title);
        // Stepping 5 on skips the inserted "&amp;", whose own "&" would otherwise be found again
        // without end. In "A&B" the match is at 1 and the search resumes at 6, on "B". GBK trail
        // bytes start at 0x40, so a found "&" is never half of a character.
        for (size_t at = 0; (at = wanted.find('&', at)) != std::string::npos; at += 5)
            wanted.replace(at, 1, "&amp;");
        EXPECT_EQ(title, wanted);
        EXPECT_EQ(prices[j][1].str(), expected[j].price);
    }
}

// The engine's patterns (GBK at run time), with "." written as [\s\S] since it matches a line feed there.
INSTANTIATE_TEST_SUITE_P(
    AllFive, ListingLayouts,
    ::testing::Values(
        LayoutCase{
            1, R"re(<a target="_blank" href="([\s\S]*?)" class="permalink" style="">\n([\s\S]*?)\n\s*</a>)re",
            R"re(&yen;</s><strong>([\s\S]*?)</strong>\n)re", 1, 2},
        LayoutCase{2,
                   R"re(<a class="item-name" href="[\s\S]*?id=([\s\S]*?)" target="_blank">([\s\S]*?)</a>)re",
                   R"re(<span class="c-price">([\s\S]*?)</span>)re", 1, 2},
        LayoutCase{3, R"re(<a title="([\s\S]*?)"  href="[\s\S]*?id=([\s\S]*?)" target="_blank">)re",
                   R"re(<strong>([\s\S]*?) 元</strong>)re", 2, 1},
        LayoutCase{
            4,
            R"re(<a class="item-name"[\s\S]*?href="[\s\S]*?id=([\s\S]*?)" target="_blank">([\s\S]*?)</a>)re",
            R"re(<span class="c-price">([\s\S]*?)</span>)re", 1, 2},
        LayoutCase{5, R"re(<a class=item-name[\s\S]*?href="[\s\S]*?id=([\s\S]*?)" [\s\S]*?>([\s\S]*?)</a>)re",
                   R"re(<span class=c-price>([\s\S]*?)</span>)re", 1, 2}),
    [](const auto& layoutCase) { return "Layout" + std::to_string(layoutCase.param.layout); });

TEST(MarketplaceSim, ItemPageCarriesIdAndTitle) {
    Simulator sim({"--items", "4"});
    std::vector<SimItem> items = sim.items();
    // --items counts per shop, so 12 items mean three shops when --shops is not given.
    ASSERT_EQ(items.size(), 12u);
    // Item pages carry the id in one of four notations. They are tried in turn and the first that
    // yields text wins.
    const char* markers[][2] = {{"itemId:\"", "\","},
                                {"itemId:'", "',"},
                                {"item_id\" value=\"", "\"/>"},
                                {"J_itemId\" value='", "'/>"}};
    for (const SimItem& item : items) {
        SCOPED_TRACE(item.id);
        auto page = sim.client().Get("/taobao-item/item.htm?id=" + item.id);
        ASSERT_TRUE(page);
        std::string id;
        for (const auto& marker : markers) {
            id = between(page->body, marker[0], marker[1]);
            if (!id.empty()) break;
        }
        EXPECT_EQ(id, item.id);
        std::string title = between(page->body, "<title>", "</title>");
        if (title.empty()) title = between(page->body, "<title >", "</title>");
        // rfind with position 0 tests for a prefix, so the page may add its own text after the
        // item title.
        EXPECT_EQ(title.rfind(toGbk(item.title), 0), 0u);
    }
    auto missing = sim.client().Get("/taobao-item/item.htm?id=1");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

// The gateway recomputes the signature with the secret of the app key; the relay checks the hashed body.
TEST(MarketplaceSim, GatewayAndRelaysCheckTheirCredentials) {
    Simulator sim({"--credential", std::string(kKey) + ":" + kSecret, "--credential",
                   std::string(kRelayKey) + ":" + kRelaySecret, "--credential",
                   std::string(kRefusedKey) + ":" + kRefusedSecret, "--refuse", kRefusedKey});
    std::vector<SimItem> items = sim.items();
    ASSERT_FALSE(items.empty());
    // A reference into items, so that vector has to outlive all the cases.
    const SimItem& item = items.front();
    // A relay request carries the item id and the lower-case MD5 of id plus secret, but no app
    // key; the relay must know which secret applies. The bad variant is hashed with a secret that
    // is registered, but for another key.
    std::string relayBody = "_id=" + item.id + "&m=" + md5(item.id + kRelaySecret, false);
    std::string badRelayBody = "_id=" + item.id + "&m=" + md5(item.id + kSecret, false);
    // The last case sends the body that relay 99 accepts to relay 88, whose own key is not among
    // the credentials here, and it must fail. The address file test registers that key and expects
    // success.
    struct Case {
        const char* name;
        bool post;
        std::string target;
        std::string body;
        std::string expectedMsg;  // empty: a full item reply
    } cases[] = {
        {"signed", false, gatewayQuery(kKey, kSecret, item.id, false), "", ""},
        {"wrong signature", false, gatewayQuery(kKey, kSecret, item.id, true), "", "Invalid signature"},
        {"unknown key", false, gatewayQuery("99999999", kSecret, item.id, false), "", "Invalid app Key"},
        {"refused key", false, gatewayQuery(kRefusedKey, kRefusedSecret, item.id, false), "",
         "App Call Limited"},
        {"relay 99", true, "/relay99/item_get", relayBody, ""},
        {"relay 99 wrong hash", true, "/relay99/item_get", badRelayBody, "Invalid signature"},
        {"relay 88 without its key", true, "/relay88/office/outUserDelegate/outService4getItem.run",
         relayBody, "Invalid signature"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = c.post ? sim.client().Post(c.target.c_str(), c.body, "application/x-www-form-urlencoded")
                            : sim.client().Get(c.target.c_str());
        ASSERT_TRUE(reply);
        // Errors and item replies alike must begin with this exact declaration.
        EXPECT_EQ(reply->body.rfind("<?xml version=\"1.0\" encoding=\"utf-8\" ?>", 0), 0u);
        if (c.expectedMsg.empty()) {
            EXPECT_EQ(
                reply->body.find("<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_get_response><item>"), 0u);
            // Gateway and relay replies are UTF-8, so the title is compared without toGbk. The
            // descriptions checked below are markup inside XML and therefore arrive escaped.
            EXPECT_EQ(between(reply->body, "<title>", "</title>"), item.title);
            EXPECT_NE(reply->body.find("<skus"), std::string::npos);
            EXPECT_NE(reply->body.find("<item_imgs"), std::string::npos);
            EXPECT_NE(reply->body.find("&lt;img "), std::string::npos);
            EXPECT_NE(reply->body.find("&lt;wapDesc&gt;"), std::string::npos);
            EXPECT_EQ(reply->body.find("<msg>"), std::string::npos);
        } else {
            // The message counts only inside the error element; the whole body is printed on
            // failure.
            EXPECT_NE(between(reply->body, "<error_response>", "</error_response>")
                          .find("<msg>" + c.expectedMsg + "</msg>"),
                      std::string::npos)
                << reply->body;
        }
    }
}

TEST(MarketplaceSim, PictureHostAnswersEachKind) {
    Simulator sim({});
    // The length is given explicitly because the data contains zero bytes, and a string built from
    // the pointer alone would end at the first of them.
    const std::string placeholder(
        "\x47\x49\x46\x38\x39\x61\x01\x00\x01\x00\x91\x00\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF\x00\x00\x00"
        "\x21"
        "\xF9\x04\x01\x00\x00\x02\x00\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x54\x01\x00\x3B",
        49);
    struct Case {
        const char* path;
        int status;
        // Only the start of the body is compared, which is enough to tell the formats apart. The
        // address ending in ".webp" is expected to deliver the same leading bytes as a JPEG.
        std::string prefix;
    } cases[] = {
        {"/img/taobaocdn/i1/1_m1.jpg", 200, "\xFF\xD8"},
        {"/img/taobaocdn/i1/1_m2.png", 200, "\x89PNG"},
        {"/img/ext/i1/1_d4.gif", 200, "GIF89a"},
        {"/img/taobaocdn/i1/1_d2.jpg_.webp", 200, "\xFF\xD8"},
        {"/img/test/placeholder.gif", 200, placeholder},
        {"/img/test/404.jpg", 404, "<!DOCTYPE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto reply = sim.client().Get(c.path);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(reply->body.substr(0, c.prefix.size()), c.prefix);
    }
    // The table checks a prefix only, so this compares the complete body and catches extra bytes
    // at the end.
    auto placeholderReply = sim.client().Get("/img/test/placeholder.gif");
    ASSERT_TRUE(placeholderReply);
    EXPECT_EQ(placeholderReply->body, placeholder);
    auto notFound = sim.client().Get("/img/test/404.jpg");
    ASSERT_TRUE(notFound);
    EXPECT_NE(notFound->body.find("404"), std::string::npos);
    auto empty = sim.client().Get("/img/test/empty.jpg");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 200);
    EXPECT_TRUE(empty->body.empty());
    // No HTTP response at all, unlike empty.jpg, which is a proper 200 with nothing in it.
    EXPECT_FALSE(sim.client().Get("/img/test/drop.jpg"));
}

// Faults are chosen per item and attempt, so two runs with the same seed answer alike.
TEST(MarketplaceSim, FaultsRepeatWithTheSeed) {
    // Runs a fresh simulator and records 16 requests for one item as letters: x for no response, e
    // for an empty body, f for an error message, o for an item. A new process each time lets the
    // attempts start over.
    auto outcomes = [](const std::string& seed) {
        Simulator sim({"--seed", seed, "--fault-rate", "0.5", "--gateway-faults", "error,empty",
                       "--credential", std::string(kKey) + ":" + kSecret});
        std::string itemId = sim.items().front().id;
        std::string result;
        for (int attempt = 0; attempt < 16; ++attempt) {
            auto reply = sim.client().Get(gatewayQuery(kKey, kSecret, itemId, false).c_str());
            // The missing response has to be tested first, since the later branches read through
            // reply.
            result += !reply                                           ? 'x'
                      : reply->body.empty()                            ? 'e'
                      : reply->body.find("<msg>") != std::string::npos ? 'f'
                                                                       : 'o';
        }
        return result;
    };
    std::string first = outcomes("11");
    EXPECT_EQ(first, outcomes("11"));
    // Equal strings would prove nothing if every attempt ended alike, so both a good reply and a
    // fault must occur. The outcome is fixed by the seed, so another seed or fewer attempts may
    // need checking again.
    EXPECT_NE(first.find('o'), std::string::npos);
    EXPECT_NE(first.find_first_of("ef"), std::string::npos);
}

// The address file leads to the simulator's own routes, and a credentials file in the program's own
// format ([credentials], key=secret) is read.
TEST(MarketplaceSim, AddressFileAndCredentialFileWork) {
    // The process id keeps test programs running at the same time out of each other's folder.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("sim_smoke_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string credentials = (folder / "credentials.ini").string();
    std::string addresses = (folder / "addresses.ini").string();
    {
        // The inner block closes the stream, so the file is complete on disk before the simulator
        // starts and reads it. The lines cover a comment, a foreign section, CRLF endings and
        // spaces around the equals sign.
        std::ofstream file(credentials);
        file << "; one credential per line\r\n[other]\r\n"
             << kRefusedKey << "=" << kRefusedSecret << "\r\n[credentials]\r\n"
             << kKey << "=" << kSecret << "\r\n"
             << "34567888 = " << kRelaySecret << "\r\n";
    }
    Simulator sim({"--credentials", credentials, "--write-addresses", addresses});
    ASSERT_GT(sim.port, 0);
    std::map<std::string, std::string> values;
    std::ifstream file(addresses);
    std::string line;
    bool inAddresses = false;
    // Collects the pairs of the [addresses] section only; any other header switches collecting
    // off. The split is at the first "=", so an address with "?id=" in it stays whole.
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') inAddresses = line == "[addresses]";
        size_t equals = line.find('=');
        if (inAddresses && equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    // Everything needed is in the map by now, and removing the folder ahead of the next asserts
    // keeps their failure from leaving it behind.
    std::filesystem::remove_all(folder);
    ASSERT_EQ(values.size(), 11u);
    std::string origin = "http://127.0.0.1:" + std::to_string(sim.port);
    auto pathOf = [&](const std::string& address) {
        EXPECT_EQ(address.rfind(origin, 0), 0u) << address;
        return address.substr(std::min(address.size(), origin.size()));
    };
    const SimItem item = sim.items().front();
    // The table fixes the form of the addresses: itemPageHost comes without a scheme,
    // securityPageAddress ends in a slash, and openPlatformGateway brings its own path and
    // question mark, since substr(13) removes both from the query.
    struct Case {
        std::string name;
        std::string target;
        std::string body;  // POST when not empty
        std::string expected;
    } cases[] = {
        {"item page", pathOf("http://" + values["itemPageHost"] + "/item.htm?id=" + item.id), "", item.id},
        {"tmall item page", pathOf(values["tmallItemPagePrefix"] + item.id), "", toGbk("-tmall.com天猫")},
        {"login page", pathOf(values["loginPageAddress"]), "", "name=\"password\""},
        {"lock page", pathOf(values["securityPageAddress"] + "verify.htm"), "", toGbk("访问受限")},
        {"gateway",
         pathOf(values["openPlatformGateway"]) + gatewayQuery(kKey, kSecret, item.id, false).substr(13), "",
         "<title>" + item.title + "</title>"},
        {"key of another section",
         pathOf(values["openPlatformGateway"]) +
             gatewayQuery(kRefusedKey, kRefusedSecret, item.id, false).substr(13),
         "", "Invalid app Key"},
        {"relay 88", pathOf(values["relayEndpoint88"] + "/office/outUserDelegate/outService4getItem.run"),
         "_id=" + item.id + "&m=" + md5(item.id + kRelaySecret, false), "<title>" + item.title + "</title>"},
        {"start page", pathOf(values["startPageAddress"]), "", "<html>"},
        {"help page", pathOf(values["helpPageAddress"]), "", "<html>"},
        {"failure help page", pathOf(values["failureHelpAddress"]), "", "<html>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = c.body.empty()
                         ? sim.client().Get(c.target.c_str())
                         : sim.client().Post(c.target.c_str(), c.body, "application/x-www-form-urlencoded");
        ASSERT_TRUE(reply);
        // Holds for the rejected key too: the gateway reports its errors in the body, with status
        // 200.
        EXPECT_EQ(reply->status, 200);
        EXPECT_NE(reply->body.find(c.expected), std::string::npos) << reply->body.substr(0, 300);
    }
    EXPECT_EQ(values["relayEndpoint99"], origin + "/relay99");
}

// A login sets the cookie that listing pages then require; chosen listing pages redirect to the lock page.
TEST(MarketplaceSim, LoginCookieAndLockPage) {
    Simulator sim({"--require-login", "--lock-page", "2"});
    std::string total = toGbk("共搜索到<span>");
    auto before = sim.client().Get("/search.htm?search=y");
    ASSERT_TRUE(before);
    // Without the cookie the search page is still served, but with a total of 0.
    EXPECT_NE(before->body.find(total + "0</span>"), std::string::npos);

    auto login = sim.client().Post("/login.htm", "username=buyer&password=secret",
                                   "application/x-www-form-urlencoded");
    ASSERT_TRUE(login);
    std::string cookie = login->get_header_value("Set-Cookie");
    ASSERT_EQ(cookie.rfind("market_login=", 0), 0u);
    // Set-Cookie may carry attributes after the first semicolon, while a Cookie header takes only
    // the pair: "market_login=abc; Path=/" is sent back as "market_login=abc".
    cookie = cookie.substr(0, cookie.find(';'));

    auto after = sim.client().Get("/search.htm?search=y", {{"Cookie", cookie}});
    ASSERT_TRUE(after);
    EXPECT_NE(after->body.find(total + "40</span>"), std::string::npos);

    // The cookie is sent here as well, so the redirect can come only from --lock-page and not from
    // a missing login. The client does not follow redirects by default, which leaves the 302 and
    // its Location visible.
    auto locked = sim.client().Get("/search.htm?&pageNum=2", {{"Cookie", cookie}});
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked->status, 302);
    std::string lockAddress = "http://127.0.0.1:" + std::to_string(sim.port) + "/security/";
    EXPECT_EQ(locked->get_header_value("Location").rfind(lockAddress, 0), 0u);
}

// ---- The seller's shop: the upload methods, their checks and the hostile network around them.

Params itemParams(const std::string& title, const std::string& outerId, const std::string& num = "5") {
    return {
        {"num", num},        {"price", "12.50"},      {"type", "fixed"},          {"stuff_status", "new"},
        {"title", title},    {"desc", "<p>desc</p>"}, {"location.state", "浙江"}, {"location.city", "杭州"},
        {"cid", "50010850"}, {"outer_id", outerId}};
}

std::vector<std::string> shopTitles(const kopirel::test::SimulatorProcess& sim) {
    auto reply = sim.client().Get("/_sim/shop-items");
    std::vector<std::string> titles;
    if (!reply) return titles;
    std::regex title(
        "\\{\"num_iid\":\"[0-9]+\",\"seller\":\"[^\"]*\",\"app_key\":\"[^\"]*\",\"title\":\"([^\"]*)\"");
    for (std::sregex_iterator at(reply->body.begin(), reply->body.end(), title), end; at != end; ++at)
        titles.push_back((*at)[1].str());
    return titles;
}

// Sends a raw HTTP request on a fresh connection and returns every byte that came back before the
// server closed it ("" when it closed without answering).
std::string rawExchange(int port, const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return "connect failed";
    }
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    std::string received;
    char buffer[4096];
    while (true) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 10000) <= 0) {
            received += "<timeout>";
            break;
        }
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
        // One whole answer on a kept-alive connection: stop at its end.
        const std::size_t headersEnd = received.find("\r\n\r\n");
        const std::string length = between(received, "Content-Length: ", "\r\n");
        if (headersEnd != std::string::npos && !length.empty() &&
            received.size() >= headersEnd + 4 + std::stoul(length))
            break;
    }
    close(fd);
    return received;
}

std::string rawCall(const kopirel::test::SimulatorProcess& sim, const ShopClient& shop,
                    const std::string& method, Params params) {
    const std::string body = shop.signedForm(method, std::move(params));
    return rawExchange(sim.port,
                       "POST /router/rest HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                       "application/x-www-form-urlencoded\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n" + body);
}

// The platform reads the timestamp as GMT+8 and allows ten minutes either way, on the download
// gateway (XML) and the shop's methods (JSON) alike.
TEST(MarketplaceSimShop, TimestampsAreGmt8WithinTenMinutes) {
    Simulator sim({"--credential", shopCredential()});
    ShopClient shop(sim);
    ASSERT_TRUE(shop.authorize("seller"));
    const std::string itemId = sim.items().front().id;
    struct Case {
        const char* name;
        long offset;
        bool accepted;
    } cases[] = {{"now", 0, true},
                 {"nine minutes ahead", 9 * 60, true},
                 {"nine minutes behind", -9 * 60, true},
                 {"eleven minutes ahead", 11 * 60, false},
                 {"eleven minutes behind", -11 * 60, false},
                 {"UTC wall time", -8 * 3600, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto download = sim.client().Get(gatewayQuery(kKey, kSecret, itemId, false, c.offset).c_str());
        ASSERT_TRUE(download);
        EXPECT_EQ(download->body.find("<code>31</code><msg>Invalid timestamp</msg>") != std::string::npos,
                  !c.accepted)
            << download->body.substr(0, 200);
        auto upload =
            shop.call("taobao.items.custom.get", {{"outer_id", "x"}, {"fields", "num_iid"}}, {}, c.offset);
        ASSERT_TRUE(upload);
        EXPECT_EQ(upload->body.find("\"code\":31,\"msg\":\"Invalid timestamp\"") != std::string::npos,
                  !c.accepted)
            << upload->body;
    }
    EXPECT_EQ(sim.counter("timestamp.rejected"), 3);
}

// item.add refuses what the platform refuses, and stores nothing then.
TEST(MarketplaceSimShop, ItemAddChecksStockFeesAndPictures) {
    Simulator sim({"--credential", shopCredential()});
    ShopClient shop(sim);
    ASSERT_TRUE(shop.authorize("seller"));
    auto picture = sim.client().Get("/img/test/ok.jpg");
    ASSERT_TRUE(picture);
    const Params skus = {{"sku_properties", "1627207:1,1627207:2"},
                         {"sku_quantities", "2,3"},
                         {"sku_prices", "12.50,13.00"},
                         {"sku_outer_ids", "a,b"}};
    auto with = [](Params base, const Params& more) {
        base.insert(base.end(), more.begin(), more.end());
        return base;
    };
    struct Case {
        const char* name;
        Params params;
        std::vector<ShopFile> files;
        std::string expected;  // a part of the answer
    } cases[] = {
        {"num is not the sum of the SKUs",
         with(itemParams("t1", "o1", "6"), skus),
         {},
         "\"sub_code\":\"isv.invalid-parameter:num\",\"sub_msg\":"
         "\"商品数量num必须为大于等于0的整数，且需要等于Sku所有数量的和"},
        {"the seller pays and names a fee",
         with(itemParams("t2", "o2"), {{"freight_payer", "seller"}, {"express_fee", "5.00"}}),
         {},
         "\"code\":41,\"msg\":\"Invalid arguments:express_fee\""},
        {"a fee of nothing",
         with(itemParams("t3", "o3"), {{"freight_payer", "buyer"}, {"post_fee", "0.00"}}),
         {},
         "\"code\":41,\"msg\":\"Invalid arguments:post_fee\""},
        {"a fee above 999",
         with(itemParams("t4", "o4"), {{"freight_payer", "buyer"}, {"ems_fee", "999.01"}}),
         {},
         "\"code\":41,\"msg\":\"Invalid arguments:ems_fee\""},
        {"a picture above 3 MB",
         itemParams("t5", "o5"),
         {{"image", "big.jpg", picture->body + std::string(3 * 1024 * 1024, '\0')}},
         "Invalid arguments:image"},
        {"a picture that is no jpg, png or gif",
         itemParams("t6", "o6"),
         {{"image", "a.jpg", "BM not a picture"}},
         "Invalid arguments:image"},
        {"stock, fees and picture in order",
         with(with(itemParams("ok", "o7", "5"), skus), {{"freight_payer", "buyer"},
                                                        {"post_fee", "0.01"},
                                                        {"express_fee", "999.00"},
                                                        {"ems_fee", "20"}}),
         {{"image", "m.jpg", picture->body}},
         "\"item_add_response\":{\"item\":{\"num_iid\":"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = shop.call("taobao.item.add", c.params, c.files);
        ASSERT_TRUE(answer);
        EXPECT_NE(answer->body.find(c.expected), std::string::npos) << answer->body;
    }
    EXPECT_EQ(shopTitles(sim), std::vector<std::string>{"ok"});
    auto view = sim.client().Get("/_sim/shop-items");
    ASSERT_TRUE(view);
    EXPECT_NE(
        view->body.find("\"outer_id\":\"o7\",\"num\":\"5\",\"price\":\"12.50\",\"approve_status\":\"onsale\","
                        "\"skus\":[{\"properties\":\"1627207:1\",\"quantity\":\"2\",\"price\":\"12.50\","
                        "\"outer_id\":\"a\"},{\"properties\":\"1627207:2\",\"quantity\":\"3\",\"price\":"
                        "\"13.00\",\"outer_id\":\"b\"}],\"image_count\":1,\"prop_image_count\":0"),
        std::string::npos)
        << view->body;
}

// A lost answer: the call is carried out and the connection closes before a single answer byte, the
// case in which an HTTP client may send the request again on its own. The first call of every
// second item is lost; a second call of the same item is answered and stored again.
TEST(MarketplaceSimShop, LostAnswersCloseWithoutAByteAfterStoring) {
    Simulator sim({"--credential", shopCredential(), "--lose-answers-every", "2", "--lose-answer-methods",
                   "item.add,picture.upload"});
    ShopClient shop(sim);
    ASSERT_TRUE(shop.authorize("seller"));
    std::vector<std::string> answers;
    for (const char* title : {"a", "b", "c", "d"})
        answers.push_back(rawCall(sim, shop, "taobao.item.add", itemParams(title, title)));
    EXPECT_NE(answers[0].find("item_add_response"), std::string::npos);
    EXPECT_EQ(answers[1], "");
    EXPECT_NE(answers[2].find("item_add_response"), std::string::npos);
    EXPECT_EQ(answers[3], "");
    EXPECT_EQ(sim.counter("add.answer-lost"), 2);
    EXPECT_NE(rawCall(sim, shop, "taobao.item.add", itemParams("b", "b")).find("item_add_response"),
              std::string::npos);
    EXPECT_EQ(shopTitles(sim), (std::vector<std::string>{"a", "b", "c", "d", "b"}));

    auto picture = sim.client().Get("/img/test/ok.jpg");
    ASSERT_TRUE(picture);
    const Params upload = {{"picture_category_id", "0"}, {"image_input_title", "p.jpg"}};
    auto first = shop.call("taobao.picture.upload", upload, {{"img", "p.jpg", picture->body}});
    ASSERT_TRUE(first);
    EXPECT_NE(first->body.find("picture_upload_response"), std::string::npos);
    EXPECT_FALSE(shop.call("taobao.picture.upload",
                           {{"picture_category_id", "0"}, {"image_input_title", "q.jpg"}},
                           {{"img", "q.jpg", picture->body}}));
    EXPECT_EQ(sim.counter("picture.answer-lost"), 1);
    auto view = sim.client().Get("/_sim/shop-items");
    ASSERT_TRUE(view);
    EXPECT_NE(view->body.find("\"picture_space\":{\"1.jpg\":"), std::string::npos);
    EXPECT_NE(view->body.find(",\"2.jpg\":"), std::string::npos);
}

// Each fault kind of the upload methods, as the client sees it and as the shop keeps it.
TEST(MarketplaceSimShop, UploadFaultKinds) {
    struct Case {
        const char* kind;
        bool answered;       // any answer byte arrived
        std::string answer;  // a part of it
        bool stored;
    } cases[] = {{"isp", true, "\"sub_code\":\"isp.remote-service-error\"", false},
                 {"error", true, "\"code\":15", false},
                 {"drop", false, "", false},
                 {"lost", false, "", true},
                 {"cut", true, "HTTP/1.1 200", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Simulator sim(
            {"--credential", shopCredential(), "--upload-fault-rate", "1", "--upload-faults", c.kind});
        ShopClient shop(sim);
        ASSERT_TRUE(shop.authorize("seller"));
        const std::string answer = rawCall(sim, shop, "taobao.item.add", itemParams("t", "o"));
        EXPECT_EQ(!answer.empty(), c.answered) << answer;
        EXPECT_NE(answer.find(c.answer), std::string::npos) << answer;
        if (std::string(c.kind) == "cut") {
            EXPECT_EQ(answer.find("}}}"), std::string::npos) << answer;
        }
        EXPECT_EQ(shopTitles(sim).size(), c.stored ? 1u : 0u);
    }
    // Drawn per method, call key and attempt: the same seed gives the same answers.
    auto outcomes = [](const std::string& seed) {
        Simulator sim({"--credential", shopCredential(), "--seed", seed, "--upload-fault-rate", "0.5"});
        ShopClient shop(sim);
        std::string result;
        if (!shop.authorize("seller")) return result;
        for (int i = 0; i < 12; ++i) {
            const std::string answer =
                rawCall(sim, shop, "taobao.item.add", itemParams("t" + std::to_string(i % 4), "o"));
            result += answer.empty()                                          ? 'x'
                      : answer.find("item_add_response") == std::string::npos ? 'f'
                                                                              : 'o';
        }
        return result + std::to_string(shopTitles(sim).size());
    };
    const std::string first = outcomes("5");
    EXPECT_EQ(first, outcomes("5"));
    EXPECT_NE(first.find('o'), std::string::npos);
    EXPECT_NE(first.find_first_of("xf"), std::string::npos);
}

// Every third call with a valid session expires it; a refresh gives a token that works, the old
// token and the old refresh token stop working, and the next expiry comes three calls later.
TEST(MarketplaceSimShop, SessionsExpireEveryNthCallAndRefreshRenewsThem) {
    Simulator sim({"--credential", shopCredential(), "--expire-session-every", "3"});
    ShopClient shop(sim);
    ASSERT_TRUE(shop.authorize("seller"));
    auto lookUp = [&] {
        auto answer = shop.call("taobao.items.custom.get", {{"outer_id", "x"}, {"fields", "num_iid"}});
        if (!answer) return std::string("no answer");
        if (answer->body.find("\"sub_code\":\"session-expired\"") != std::string::npos)
            return std::string("expired");
        if (answer->body.find("\"sub_code\":\"invalid-sessionkey\"") != std::string::npos)
            return std::string("invalid");
        return answer->body.find("items_custom_get_response") != std::string::npos ? std::string("ok")
                                                                                   : answer->body;
    };
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(lookUp(), "ok");
        EXPECT_EQ(lookUp(), "ok");
        EXPECT_EQ(lookUp(), "expired");
        EXPECT_EQ(lookUp(), "expired");
        const std::string oldToken = shop.accessToken;
        const std::string oldRefresh = shop.refreshToken;
        ASSERT_TRUE(shop.refresh());
        const std::string newToken = shop.accessToken;
        EXPECT_NE(newToken, oldToken);
        shop.accessToken = oldToken;
        EXPECT_EQ(lookUp(), "invalid");
        shop.accessToken = newToken;
        auto reused = shop.postToken("grant_type=refresh_token&refresh_token=" + oldRefresh);
        ASSERT_TRUE(reused);
        EXPECT_EQ(reused->status, 400);
    }
    EXPECT_EQ(sim.counter("session.expired"), 3);
}

// The gateway and the token endpoint send their first calls elsewhere with a 307; the recorder on
// 127.0.0.2 shows what a client that followed the redirect would have handed over.
TEST(MarketplaceSimShop, RedirectsOfTheGatewayAndTheTokenEndpointAreRecorded) {
    Simulator sim({"--credential", shopCredential(), "--redirect-gateway-to", "listener",
                   "--redirect-gateway-first", "1", "--redirect-token-to", "listener",
                   "--redirect-token-first", "1"});
    const std::string second = sim.readLine(5000);
    ASSERT_EQ(second.rfind("redirect-listener http://127.0.0.2:", 0), 0u) << second;
    const std::string listener = second.substr(18);
    auto base = sim.client().Get("/_sim/redirect-listener");
    ASSERT_TRUE(base);
    EXPECT_EQ(base->body, listener + "\n");

    ShopClient shop(sim);
    auto redirected = shop.postToken("grant_type=refresh_token&refresh_token=r");
    ASSERT_TRUE(redirected);
    EXPECT_EQ(redirected->status, 307);
    EXPECT_EQ(redirected->get_header_value("Location"), listener + "/oauth/token");
    ASSERT_TRUE(shop.authorize("seller"));  // the second token call is answered

    const std::string body =
        shop.signedForm("taobao.items.custom.get", {{"outer_id", "x"}, {"fields", "num_iid"}});
    auto gateway = sim.client().Post("/router/rest", body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(gateway);
    EXPECT_EQ(gateway->status, 307);
    EXPECT_EQ(gateway->get_header_value("Location"), listener + "/router/rest");
    auto again = sim.client().Post("/router/rest", body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(again);
    EXPECT_NE(again->body.find("items_custom_get_response"), std::string::npos) << again->body;

    // What following the redirects would have sent.
    httplib::Client recorder(listener);
    ASSERT_TRUE(recorder.Post("/oauth/token", "grant_type=refresh_token&client_id=k&client_secret=s",
                              "application/x-www-form-urlencoded"));
    ASSERT_TRUE(recorder.Post("/router/rest", body, "application/x-www-form-urlencoded"));
    ASSERT_TRUE(recorder.Get("/router/rest?method=x"));
    auto record = sim.client().Get("/_sim/redirected");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->body,
              "POST\t/oauth/token\tclient_secret=1\tsession=0\n"
              "POST\t/router/rest\tclient_secret=0\tsession=1\n"
              "GET\t/router/rest?method=x\tclient_secret=0\tsession=0\n");
    EXPECT_EQ(sim.counter("redirect.gateway"), 1);
    EXPECT_EQ(sim.counter("redirect.token"), 1);
}

TEST(MarketplaceSimShop, EveryCallIsRedirectedWithoutALimit) {
    Simulator sim(
        {"--credential", shopCredential(), "--redirect-gateway-to", "http://127.0.0.2:9/elsewhere"});
    for (int i = 0; i < 3; ++i) {
        auto answer = sim.client().Get(gatewayQuery(kKey, kSecret, sim.items().front().id, false).c_str());
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 307);
        EXPECT_EQ(answer->get_header_value("Location"), "http://127.0.0.2:9/elsewhere");
    }
}

// The look-ups: items.custom.get by a comma-separated list of outer ids, inventory.get and
// onsale.get by a title keyword, page by page.
TEST(MarketplaceSimShop, LookUpsByOuterIdAndByTitle) {
    Simulator sim({"--credential", shopCredential()});
    ShopClient shop(sim);
    ASSERT_TRUE(shop.authorize("seller"));
    auto add = [&](const std::string& title, const std::string& outerId, const std::string& status) {
        Params params = itemParams(title, outerId);
        params.emplace_back("approve_status", status);
        auto answer = shop.call("taobao.item.add", params);
        ASSERT_TRUE(answer);
        ASSERT_NE(answer->body.find("item_add_response"), std::string::npos) << answer->body;
    };
    add("红色连衣裙", "A1", "instock");
    add("蓝色连衣裙", "A2", "instock");
    add("红色衬衫", "A,3", "instock");
    add("红色帽子", "A4", "onsale");
    auto call = [&](const std::string& method, const Params& params) {
        auto answer = shop.call(method, params);
        return answer ? answer->body : std::string("no answer");
    };
    struct Case {
        const char* name;
        std::string method;
        Params params;
        std::string expected;
    } cases[] = {
        {"two outer ids",
         "taobao.items.custom.get",
         {{"outer_id", "A2,A1"}, {"fields", "num_iid,title,outer_id"}},
         "{\"items_custom_get_response\":{\"items\":{\"item\":[{\"num_iid\":600000000001,\"title\":"
         "\"红色连衣裙\","
         "\"outer_id\":\"A1\"},{\"num_iid\":600000000002,\"title\":\"蓝色连衣裙\",\"outer_id\":\"A2\"}]}}}"},
        {"an outer id holding a comma",
         "taobao.items.custom.get",
         {{"outer_id", "A,3"}, {"fields", "num_iid"}},
         "{\"items_custom_get_response\":{}}"},
        {"in stock, by title",
         "taobao.items.inventory.get",
         {{"q", "红色"}, {"fields", "num_iid,title,outer_id"}},
         "{\"items_inventory_get_response\":{\"items\":{\"item\":[{\"num_iid\":600000000003,\"title\":"
         "\"红色衬衫\","
         "\"outer_id\":\"A,3\"},{\"num_iid\":600000000001,\"title\":\"红色连衣裙\",\"outer_id\":\"A1\"}]},"
         "\"total_results\":2}}"},
        {"second page",
         "taobao.items.inventory.get",
         {{"fields", "num_iid"}, {"page_no", "2"}, {"page_size", "2"}},
         "{\"items_inventory_get_response\":{\"items\":{\"item\":[{\"num_iid\":600000000001}]},\"total_"
         "results\":3}}"},
        {"on sale",
         "taobao.items.onsale.get",
         {{"q", "红色"}, {"fields", "num_iid,outer_id"}},
         "{\"items_onsale_get_response\":{\"items\":{\"item\":[{\"num_iid\":600000000004,\"outer_id\":\"A4\"}"
         "]},"
         "\"total_results\":1}}"},
        {"nothing found",
         "taobao.items.onsale.get",
         {{"q", "鞋"}, {"fields", "num_iid"}},
         "{\"items_onsale_get_response\":{\"total_results\":0}}"},
        {"pages of at most 200",
         "taobao.items.inventory.get",
         {{"fields", "num_iid"}, {"page_size", "201"}},
         "\"code\":41,\"msg\":\"Invalid arguments:page_size\""},
        {"fields are required",
         "taobao.items.onsale.get",
         {{"q", "红色"}},
         "\"code\":40,\"msg\":\"Missing required arguments:fields\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = call(c.method, c.params);
        EXPECT_NE(answer.find(c.expected), std::string::npos) << answer;
    }
}

}  // namespace
