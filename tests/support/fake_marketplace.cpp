/*
 * Plays the marketplace gateway, two relays and a picture host for tests, all behind one
 * HttpTestServer. The constructor routes paths to lambdas that run on the server's connection
 * threads; each answer function takes the request apart, decides the reply and passes it through
 * delayed(). Gateway and relay requests become an ItemCall that first passes faultFor(), which may
 * hold it or replace the answer, and then the credential and item checks, and is recorded either
 * way. The setters and the answer functions share their maps under one non-recursive mutex, so no
 * function may call a locking one while it holds the lock.
 */
#include "support/fake_marketplace.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>

namespace kopirel::test {
namespace {

// Takes ints so that values such as 0xFF can be listed without a narrowing error, and appends one
// by one so that zero bytes stay in the string.
std::string fromBytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX decoding only: the signed values never hold "+", so it stays as it is.
std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: "%41" gives 4 * 16 + 1 = 65, 'A', while a cut-off
        // "%4" or a bad "%zz" is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Splits at '&' and the first '=' before decoding, so an encoded %26 or %3D stays part of its
// value. "a=1&b&c=x=y" gives (a, 1), (b, empty) and (c, x=y); a trailing '&' adds no pair.
std::vector<std::pair<std::string, std::string>> formPairs(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!text.empty()) {
        const std::size_t amp = text.find('&');
        const std::string_view piece = text.substr(0, amp);
        const std::size_t eq = piece.find('=');
        if (eq == std::string_view::npos) {
            pairs.emplace_back(percentDecoded(piece), "");
        } else {
            pairs.emplace_back(percentDecoded(piece.substr(0, eq)), percentDecoded(piece.substr(eq + 1)));
        }
        // Without this stop, npos + 1 would wrap to 0, nothing would be removed and the loop would
        // never end.
        if (amp == std::string_view::npos) break;
        text.remove_prefix(amp + 1);
    }
    return pairs;
}

// The first pair of that name wins. A missing name and an empty value both come back as an empty
// string.
std::string valueOf(const std::vector<std::pair<std::string, std::string>>& pairs, std::string_view name) {
    for (const auto& [n, v] : pairs) {
        if (n == name) return v;
    }
    return {};
}

TestReply xmlReply(std::string body) {
    TestReply reply = TestReply::text(std::move(body));
    reply.headerLines.push_back("Content-Type: text/xml;charset=UTF-8");
    return reply;
}

}  // namespace

FakeMarketplace::FakeMarketplace() {
    pictures["good.jpg"] = {jpgBytes()};
    pictures["good.png"] = {pngBytes()};
    pictures["good.gif"] = {gifBytes()};
    pictures["placeholder.gif"] = {placeholderGifBytes()};
    pictures["error404.jpg"] = {error404Page()};
    pictures["empty.jpg"] = {""};
    pictures["unknown.bin"] = {unknownBytes()};
    pictures["slow.jpg"] = {jpgBytes()};
    // One entry per request: the first body is empty, the second is the picture, which then
    // repeats.
    pictures["flaky.jpg"] = {"", jpgBytes()};

    // The answer function has returned, and so dropped its lock, before delayed() takes the same
    // mutex.
    http.handle("/router/rest", [this](const RecordedRequest& r) { return delayed(answerGateway(r)); });
    http.handle("/relay99/item_get",
                [this](const RecordedRequest& r) { return delayed(answerRelay(r, "relay99", "99")); });
    http.handle("/relay88/office/outUserDelegate/outService4getItem.run",
                [this](const RecordedRequest& r) { return delayed(answerRelay(r, "relay88", "88")); });
    // The empty path is the server's fallback for requests that match no other handler, so picture
    // names need no registration of their own.
    http.handle("", [this](const RecordedRequest& r) { return delayed(answerPicture(r)); });
}

// A handler waiting in faultFor() watches only holdChanged, not the server's stop signal. It has
// to be released here, before the members are destroyed, or the server would wait forever to join
// its thread.
FakeMarketplace::~FakeMarketplace() {
    releaseHeldAnswers();
}

std::string FakeMarketplace::gatewayAddress() const {
    return http.url("/router/rest?");
}
std::string FakeMarketplace::relay99Base() const {
    return http.url("/relay99");
}
std::string FakeMarketplace::relay88Base() const {
    return http.url("/relay88");
}
std::string FakeMarketplace::pictureAddress(std::string_view name) const {
    return http.url("/pic/" + std::string(name));
}

void FakeMarketplace::addCredential(std::string appKey, std::string appSecret) {
    std::lock_guard lock(mutex);
    secrets[std::move(appKey)] = std::move(appSecret);
}

void FakeMarketplace::refuseAppKey(std::string appKey) {
    std::lock_guard lock(mutex);
    refused.insert(std::move(appKey));
}

void FakeMarketplace::setItemReply(std::string itemId, std::string replyBytes) {
    std::lock_guard lock(mutex);
    replies[std::move(itemId)] = std::move(replyBytes);
}

void FakeMarketplace::setItemFault(std::string itemId, TestReply reply) {
    std::lock_guard lock(mutex);
    faults[std::move(itemId)] = std::move(reply);
}

void FakeMarketplace::setAnswerDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex);
    answerDelay = delay;
}

void FakeMarketplace::holdAnswers(std::string itemId) {
    std::lock_guard lock(mutex);
    holding.insert(std::move(itemId));
}

void FakeMarketplace::releaseHeldAnswers() {
    {
        std::lock_guard lock(mutex);
        holding.clear();
    }
    holdChanged.notify_all();
}

std::size_t FakeMarketplace::heldAnswers() const {
    std::lock_guard lock(mutex);
    return waiting;
}

// Adds to the delay a reply already has: a slow.jpg reply of 300 ms with an answerDelay of 50 ms
// waits 350 ms.
TestReply FakeMarketplace::delayed(TestReply reply) const {
    std::lock_guard lock(mutex);
    reply.delay += answerDelay;
    return reply;
}

// Runs before any check of method, key or signature, so a fault also answers requests that would
// be refused. The wait gives up the lock, so callers must look up secrets and replies only
// afterwards. The fault is returned as a copy because the map may change once the caller unlocks.
std::optional<TestReply> FakeMarketplace::faultFor(ItemCall& call, std::unique_lock<std::mutex>& lock) {
    if (holding.count(call.itemId) != 0) {
        ++waiting;
        // The mutex is free during the wait, which lets other requests and the setters go on. The
        // condition is checked again at each wake-up, so an item that was put back on hold
        // meanwhile keeps waiting.
        holdChanged.wait(lock, [&] { return holding.count(call.itemId) == 0; });
        --waiting;
    }
    const auto it = faults.find(call.itemId);
    if (it == faults.end()) return std::nullopt;
    call.refusal = "fault";
    calls.push_back(call);
    return it->second;
}

void FakeMarketplace::setPicture(std::string name, std::string bytes) {
    setPictureSequence(std::move(name), {std::move(bytes)});
}

// The position in the sequence comes from pictureHits, which is not reset here: set the bodies
// before the first request for the name to start at the first one. An empty list makes the name
// answer 404.
void FakeMarketplace::setPictureSequence(std::string name, std::vector<std::string> bodies) {
    std::lock_guard lock(mutex);
    pictures[std::move(name)] = std::move(bodies);
}

void FakeMarketplace::setSlowDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex);
    slow = delay;
}

std::chrono::milliseconds FakeMarketplace::slowDelay() const {
    std::lock_guard lock(mutex);
    return slow;
}

std::vector<ItemCall> FakeMarketplace::itemCalls() const {
    std::lock_guard lock(mutex);
    return calls;
}

std::size_t FakeMarketplace::pictureRequests(std::string_view name) const {
    std::lock_guard lock(mutex);
    const auto it = pictureHits.find(std::string(name));
    return it == pictureHits.end() ? 0 : it->second;
}

// Takes no lock itself, so the caller must hold the mutex. No entry and an empty entry look alike,
// and both end as "unknown item".
std::string FakeMarketplace::itemReplyFor(const std::string& itemId) const {
    const auto it = replies.find(itemId);
    return it == replies.end() ? std::string() : it->second;
}

// The checks run in a fixed order and the first that fails names the refusal: a refused key is
// reported even when its signature is wrong too, and an unknown item only shows once the signature
// and method are right.
TestReply FakeMarketplace::answerGateway(const RecordedRequest& request) {
    ItemCall call;
    call.endpoint = "gateway";
    call.method = request.method();
    call.target = request.target();
    call.body = request.body;
    const std::size_t question = call.target.find('?');
    if (question != std::string::npos)
        call.parameters = formPairs(std::string_view(call.target).substr(question + 1));
    call.itemId = valueOf(call.parameters, "num_iid");

    std::unique_lock lock(mutex);
    if (auto fault = faultFor(call, lock)) return *fault;
    const std::string appKey = valueOf(call.parameters, "app_key");
    const auto secret = secrets.find(appKey);
    std::string reply;
    if (call.method != "GET") {
        call.refusal = "not a GET";
    } else if (secret == secrets.end()) {
        call.refusal = "unknown app_key";
    } else if (refused.count(appKey) != 0) {
        call.refusal = "refused app_key";
    } else {
        // Works on a copy, so the recorded call keeps "sign" and the order in which the parameters
        // arrived.
        auto pairs = call.parameters;
        std::erase_if(pairs, [](const auto& p) { return p.first == "sign"; });
        std::sort(pairs.begin(), pairs.end());
        std::string source = secret->second;
        // With secret "s" and the pairs v=2.0 and app_key=1 the source becomes "sapp_key1v2.0s":
        // sorted by name, with no separators.
        for (const auto& [name, value] : pairs) source += name + value;
        source += secret->second;
        std::string expected = md5Of(source);
        std::transform(expected.begin(), expected.end(), expected.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (valueOf(call.parameters, "sign") != expected) {
            call.refusal = "signature mismatch";
        } else if (valueOf(call.parameters, "method") != "taobao.item.get") {
            call.refusal = "unknown method";
        } else if ((reply = itemReplyFor(call.itemId)).empty()) {
            call.refusal = "unknown item";
        }
    }
    call.accepted = call.refusal.empty();
    calls.push_back(call);
    if (call.accepted) return xmlReply(reply);
    if (call.refusal == "signature mismatch") return xmlReply(errorReply(25, "Invalid signature"));
    if (call.refusal == "refused app_key") return xmlReply(errorReply(7, "App Call Limited"));
    if (call.refusal == "unknown item") return xmlReply(errorReply(15, "Remote service error"));
    // Reached for the remaining refusals: a request that is not a GET, an unknown app_key and an
    // unknown method.
    return xmlReply(errorReply(29, "Invalid app Key"));
}

// The request names no key, only a hash, so every credential whose key has the right ending and is
// not refused is tried. The hash is compared with md5Of()'s lower-case hex, so an upper-case one
// does not match.
TestReply FakeMarketplace::answerRelay(const RecordedRequest& request, std::string_view endpoint,
                                       std::string_view keyEnding) {
    ItemCall call;
    call.endpoint = std::string(endpoint);
    call.method = request.method();
    call.target = request.target();
    call.body = request.body;
    call.parameters = formPairs(request.body);
    call.itemId = valueOf(call.parameters, "_id");
    const std::string hash = valueOf(call.parameters, "m");

    std::unique_lock lock(mutex);
    if (auto fault = faultFor(call, lock)) return *fault;
    std::string reply;
    if (call.method != "POST") {
        call.refusal = "not a POST";
    } else {
        bool known = false;
        for (const auto& [key, secret] : secrets) {
            if (key.ends_with(keyEnding) && refused.count(key) == 0 && md5Of(call.itemId + secret) == hash)
                known = true;
        }
        if (!known) {
            call.refusal = "hash mismatch";
        } else if ((reply = itemReplyFor(call.itemId)).empty()) {
            call.refusal = "unknown item";
        }
    }
    call.accepted = call.refusal.empty();
    calls.push_back(call);
    if (call.accepted) return xmlReply(reply);
    // Here the refusal text itself becomes the message, with code 15 for an unknown item and 25
    // for a wrong method or hash.
    return xmlReply(errorReply(call.refusal == "unknown item" ? 15 : 25, call.refusal));
}

TestReply FakeMarketplace::answerPicture(const RecordedRequest& request) {
    const std::string path = request.path();
    if (path.rfind("/pic/", 0) != 0) return TestReply::text("not found", 404);
    // Five is the length of "/pic/". The path comes without its query, so "/pic/good.jpg?x=1" also
    // counts as good.jpg.
    const std::string name = path.substr(5);
    std::lock_guard lock(mutex);
    // Counts before the lookup, so pictureRequests() includes requests for names that answer 404.
    const std::size_t hit = pictureHits[name]++;
    const auto it = pictures.find(name);
    if (it == pictures.end() || it->second.empty()) {
        return TestReply::text("<html><body><h1>404 Not Found</h1></body></html>", 404);
    }
    // For flaky.jpg, hit 0 picks the empty body, hit 1 the picture, and hit 5 is capped at index
    // 1. The empty-list check above keeps size() - 1 from wrapping.
    TestReply reply = TestReply::text(it->second[std::min(hit, it->second.size() - 1)]);
    // Sent with every stored body, even the GIFs and the HTML page, so the header tells a client
    // nothing about the real content.
    reply.headerLines.push_back("Content-Type: image/jpeg");
    // Reads the field directly; slowDelay() would lock the mutex already held here.
    if (name == "slow.jpg") reply.delay = slow;
    return reply;
}

std::string FakeMarketplace::errorReply(int code, std::string_view message) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><error_response><code>" + std::to_string(code) +
           "</code><msg>" + std::string(message) +
           "</msg><sub_code>isv.fake-error</sub_code></error_response>";
}

// 14 leading bytes, 64 of filler and 2 closing bytes: 80 in all, with filler where a real picture
// has its image data.
std::string FakeMarketplace::jpgBytes() {
    std::string bytes =
        fromBytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x00});
    bytes += std::string(64, '\x7F');
    bytes += fromBytes({0xFF, 0xD9});
    return bytes;
}

std::string FakeMarketplace::pngBytes() {
    std::string bytes =
        fromBytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 'I', 'H', 'D', 'R'});
    bytes += std::string(40, '\x01');
    return bytes;
}

std::string FakeMarketplace::gifBytes() {
    std::string bytes = "GIF87a";
    bytes += fromBytes({0x02, 0x00, 0x02, 0x00, 0x80, 0x00, 0x00});
    bytes += std::string(30, '\x05');
    bytes += ";";
    return bytes;
}

std::string FakeMarketplace::placeholderGifBytes() {
    return fromBytes({0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x91, 0x00, 0x00,
                      0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x21,
                      0xF9, 0x04, 0x01, 0x00, 0x00, 0x02, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01,
                      0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x54, 0x01, 0x00, 0x3B});
}

std::string FakeMarketplace::unknownBytes() {
    return fromBytes({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11, 0x22, 0x33, 0x44});
}

std::string FakeMarketplace::error404Page() {
    return "<html><head><title>Error</title></head><body>404 - picture not found</body></html>";
}

std::string FakeMarketplace::md5Of(std::string_view text) {
    // The one-shot digest and printf formatting: a second path next to the engine's own.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
    std::string hex;
    // Two hex digits and the terminating zero. The 02 in the format keeps a leading zero, so byte
    // 10 becomes "0a" and an MD5 is always 32 characters.
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

}  // namespace kopirel::test
