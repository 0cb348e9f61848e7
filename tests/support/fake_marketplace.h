#pragma once
// The marketplace's item-details parties and a picture host on one loopback server, for the
// download tests and the run's tests.
//
//   kopirel::test::FakeMarketplace market;
//   market.addCredential("12345601", secret);            // known to the gateway (and to a relay
//                                                        // when the key ends in 99 or 88)
//   market.setItemReply("1001", replyXml);               // what every party answers for item 1001
//   addresses.openPlatformGateway = market.gatewayAddress();
//   addresses.relayEndpoint99 = market.relay99Base();
//   addresses.relayEndpoint88 = market.relay88Base();
//   ... description text holding market.pictureAddress("good.jpg") ...
//
// Gateway "/router/rest": a GET whose query is percent-decoded, checked for a known app_key and
// recomputed for its md5 signature (secret + sorted name/value pairs without "sign" + secret,
// upper-case hex). A mismatch, an unknown or refused key, a method other than "taobao.item.get"
// or an unknown num_iid is answered with errorReply(...) (HTTP 200, like the platform).
// Relays "/relay99/item_get" and "/relay88/office/outUserDelegate/outService4getItem.run": a POST
// whose body "_id=ID&m=HASH" must carry md5(ID + secret) of a known credential whose key ends in
// "99" (resp. "88"); else the error reply.
// Pictures "/pic/NAME": the built-in pictures below or those set by setPicture/setPictureSequence;
// any other name answers a 404 status with a small HTML page.
//
// Built-in pictures: "good.jpg", "good.png", "good.gif", "placeholder.gif" (the 49-byte 1x1 GIF),
// "error404.jpg" (status 200, an HTML page holding "404"), "empty.jpg" (no bytes),
// "unknown.bin" (bytes 12 34 56 78 9A ...), "slow.jpg" (good.jpg after slowDelay(), 300 ms by
// default), "flaky.jpg" (empty the first time, good.jpg from the second request on).
//
// Every party is safe to call from several threads at once. The server stops when the object is
// destroyed.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/http_test_server.h"

namespace kopirel::test {

// One request to the gateway or a relay, as the fake understood it.
struct ItemCall {
    std::string endpoint;  // "gateway", "relay99" or "relay88"
    std::string method;    // "GET" / "POST"
    std::string target;    // the raw request target, query included
    std::string body;      // the raw body (relays)
    // Gateway: the decoded query pairs in the order received. Relays: "_id" and "m" from the body.
    std::vector<std::pair<std::string, std::string>> parameters;
    std::string itemId;     // num_iid or _id
    bool accepted = false;  // answered with the item reply
    std::string refusal;    // why not, when not accepted
};

class FakeMarketplace {
public:
    FakeMarketplace();
    // Releases held answers first, then stops the server.
    ~FakeMarketplace();
    FakeMarketplace(const FakeMarketplace&) = delete;
    FakeMarketplace& operator=(const FakeMarketplace&) = delete;

    // "http://127.0.0.1:PORT/router/rest?"
    std::string gatewayAddress() const;
    // Base addresses: the request builder appends "/item_get" or the 88 relay's path.
    std::string relay99Base() const;
    std::string relay88Base() const;
    // "http://127.0.0.1:PORT/pic/NAME"
    std::string pictureAddress(std::string_view name) const;

    void addCredential(std::string appKey, std::string appSecret);
    // The gateway and the relays answer this key with an error reply, signature or not.
    void refuseAppKey(std::string appKey);
    void setItemReply(std::string itemId, std::string replyBytes);
    // Every party answers requests for this item with `reply` (a drop, a delay, garbage), checking
    // nothing; the call is recorded with the refusal "fault".
    void setItemFault(std::string itemId, TestReply reply);
    // A delay added to every answer of the gateway, the relays and the picture host.
    void setAnswerDelay(std::chrono::milliseconds delay);
    // Requests for this item wait, unanswered, until releaseHeldAnswers() (or destruction): a
    // worker can be kept inside a transfer for as long as a test needs.
    void holdAnswers(std::string itemId);
    void releaseHeldAnswers();
    // How many requests are waiting in holdAnswers now.
    std::size_t heldAnswers() const;

    void setPicture(std::string name, std::string bytes);
    // Answers the bodies in turn; the last one repeats.
    void setPictureSequence(std::string name, std::vector<std::string> bodies);
    void setSlowDelay(std::chrono::milliseconds delay);
    std::chrono::milliseconds slowDelay() const;

    std::vector<ItemCall> itemCalls() const;
    // How often /pic/NAME was asked for.
    std::size_t pictureRequests(std::string_view name) const;

    HttpTestServer& server() { return http; }

    // '<?xml version="1.0" encoding="utf-8" ?><error_response><code>CODE</code><msg>MESSAGE</msg>...'
    static std::string errorReply(int code, std::string_view message);
    // Picture bodies, built independently of the code under test.
    static std::string jpgBytes();
    static std::string pngBytes();
    static std::string gifBytes();
    static std::string placeholderGifBytes();
    static std::string unknownBytes();
    static std::string error404Page();
    // Lower-case hex MD5 (OpenSSL's one-shot digest, not the engine's).
    static std::string md5Of(std::string_view text);

private:
    TestReply answerGateway(const RecordedRequest& request);
    // Waits while the call's item is held; then the fault set for it, recorded, or nullopt when
    // there is none. Called with `lock` holding mutex.
    std::optional<TestReply> faultFor(ItemCall& call, std::unique_lock<std::mutex>& lock);
    TestReply delayed(TestReply reply) const;
    TestReply answerRelay(const RecordedRequest& request, std::string_view endpoint,
                          std::string_view keyEnding);
    TestReply answerPicture(const RecordedRequest& request);
    std::string itemReplyFor(const std::string& itemId) const;

    mutable std::mutex mutex;
    std::map<std::string, std::string> secrets;  // appKey -> appSecret
    std::set<std::string> refused;
    std::map<std::string, std::string> replies;  // itemId -> reply
    std::map<std::string, TestReply> faults;     // itemId -> what to answer instead
    std::chrono::milliseconds answerDelay{0};
    std::set<std::string> holding;
    std::size_t waiting = 0;
    std::condition_variable holdChanged;
    std::map<std::string, std::vector<std::string>> pictures;
    std::map<std::string, std::size_t> pictureHits;
    std::chrono::milliseconds slow{300};
    std::vector<ItemCall> calls;
    // Declared last, so destroyed first: the server's threads are stopped and joined before the
    // data its handlers use goes away.
    HttpTestServer http;
};

}  // namespace kopirel::test
