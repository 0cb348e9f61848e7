#pragma once

// The seller's own shop on the open platform: the OAuth 2 authorization-code flow (authorize page,
// token and refresh endpoints), the four upload methods, the schema publishing methods (rule
// documents, submit, edit; sim_publish.cpp) plus the item look-ups (by outer id, of the items in
// stock and on sale), with the platform's checks and error answers (JSON), its faults (failed
// calls, dropped answers of calls that were carried out, call limits, sessions that expire) and a
// view of the shop for tests.

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "sim_gateway.h"
#include "sim_options.h"
#include "sim_schema.h"
#include "sim_text.h"

namespace kopirel::sim {

// A JSON string literal of the text (quotes, backslashes and control characters escaped).
std::string jsonText(std::string_view text);

// One request of the shop's side as the server received it.
struct ShopRequest {
    Pairs pairs;  // text parameters (query, form or multipart text parts)
    struct File {
        std::string name;
        std::string fileName;
        std::string bytes;
    };
    std::vector<File> files;
};

// What to answer: a body, an answer cut off after its headers (`drop`), or a connection closed
// before any answer byte (`silent`).
struct ShopAnswer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json;charset=UTF-8";
    std::string location;  // a redirect
    bool drop = false;
    bool silent = false;
    std::vector<std::string> counters;  // /_sim/stats counters this answer adds to
};

ShopAnswer shopJson(std::string body);
// {"error_response":{code, msg, sub_code, sub_msg, request_id}}
ShopAnswer shopError(int code, const std::string& msg, const std::string& subCode = {},
                     const std::string& subMsg = {});

class ShopPlatform {
public:
    explicit ShopPlatform(const Options& serverOptions) : options(serverOptions) {}

    static bool isShopMethod(const std::string& method);
    // What identifies a call apart from its attempt: the item of an item.add (title and outer id),
    // the picture of an upload (its digest, with the item and position or properties), the outer ids
    // of a look-up. Faults and lost answers are drawn per method and key.
    static std::string callKey(const ShopRequest& request);

    // GET /oauth/authorize (the login cookie's user, "" when not logged in).
    ShopAnswer authorize(const Pairs& query, const std::string& user);
    // POST /oauth/token.
    ShopAnswer token(const Pairs& form);
    // POST /router/rest for a shop method; `requestKey` is its callKey, `fault` the fault drawn for
    // it ("" none).
    ShopAnswer call(const ShopRequest& request, const std::string& requestKey, const std::string& fault,
                    const std::string& pictureBase);
    // GET /space/N.ext: a picture of the picture space; empty when unknown.
    bool spacePicture(const std::string& name, std::string& bytes, std::string& contentType);
    // GET /_sim/shop-items: every item with its parameters, its SKUs and its pictures (digests).
    std::string itemsJson();
    long long calls() const;

private:
    struct Picture {
        std::string bytes;
        std::string type;
    };
    struct Item {
        std::string numIid;
        std::string seller;
        std::string appKey;  // the app the item was added with
        Pairs params;
        std::map<int, std::string> images;              // position -> picture digest key
        std::map<std::string, std::string> propImages;  // properties -> picture digest key
        int imageUploads = 0;                           // item.img.upload calls carried out
        int propImageUploads = 0;                       // item.propimg.upload calls carried out
        std::string publishedBy = "item.add";           // or "schema"
        FilledRow fields;    // the schema field values it was published or last edited with
        std::string schema;  // the document last submitted for it
        int edits = 0;       // edit.submit and edit.fastupdate calls carried out
        // The platform's default for an item added without approve_status is onsale.
        std::string approveStatus() const {
            const std::string status = pairValue(params, "approve_status");
            return status.empty() ? "onsale" : status;
        }
    };
    struct Token {
        std::string user;
        std::string appKey;
        std::string refreshToken;
        long long callsLeft = -1;  // --session-expire-after: calls until it expires; -1 forever
        bool expired = false;      // --expire-session-every chose it
    };
    struct Code {
        std::string user;
        std::string appKey;
        std::string redirectUri;
    };

    ShopAnswer carryOut(const std::string& method, const ShopRequest& request, const std::string& seller,
                        const std::string& pictureBase);
    std::string storePicture(const std::string& bytes, const std::string& type);
    ShopAnswer itemList(const std::string& method, const Pairs& p, const std::string& seller);
    // The schema publishing methods (sim_publish.cpp), under the lock.
    static bool isPublishMethod(const std::string& method);
    ShopAnswer publishCall(const std::string& method, const ShopRequest& request, const std::string& seller,
                           const std::string& pictureBase);
    ShopAnswer submitItem(const ShopRequest& request, const std::string& seller,
                          const std::string& pictureBase);
    ShopAnswer editItem(const std::string& method, const ShopRequest& request, const std::string& seller,
                        const std::string& pictureBase);
    // The digest of a picture-space address of this platform ("http://127.0.0.1:PORT/space/N.jpg"),
    // "" when it is none.
    std::string spaceDigest(const std::string& address, const std::string& pictureBase) const;
    // The item.add parameters of the schema values.
    Pairs paramsFromFields(const std::string& cid, const RuleDocument& rules, const FilledRow& fields) const;
    // The item's main pictures (item_images) and sale-property pictures (prop_extend_*) from the
    // values, each kind only when asked for (replacing what the item had).
    void takePictures(Item& item, const FilledRow& fields, const std::string& pictureBase, bool mainPictures,
                      bool propertyPictures) const;
    // The published fields and their parameters as JSON for /_sim/shop-items.
    static std::string publishedJson(const Item& item);
    // Whether the answer of this call, carried out, is lost (--lose-answers-every, --lose-answer-rate).
    bool loseAnswer(const std::string& method, const std::string& key);
    std::string issueToken(const std::string& user, const std::string& appKey);

    const Options& options;
    mutable std::mutex mutex;
    std::map<std::string, Code> codes;
    std::map<std::string, Token> tokens;                     // access token -> its holder
    std::map<std::string, std::string> refreshTokens;        // refresh token -> access token
    std::map<std::string, Picture> pictures;                 // digest -> bytes
    std::vector<std::pair<std::string, std::string>> space;  // picture space: file name -> digest
    std::vector<Item> items;
    long long callCount = 0;
    long long sessionCalls = 0;  // calls with a valid session, for --expire-session-every
    std::map<std::string, std::set<std::string>> carriedOutKeys;  // method -> call keys carried out
    std::uint64_t serial = 0;
};

}  // namespace kopirel::sim
