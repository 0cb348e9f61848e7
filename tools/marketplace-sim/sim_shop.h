#pragma once

// The seller's own shop on the open platform: the OAuth 2 authorization-code flow (authorize page,
// token and refresh endpoints) and the four upload methods plus the item lookup by outer id, with
// the platform's checks and error answers (JSON), its faults (failed calls, dropped answers of calls
// that were carried out, call limits, sessions that expire) and a view of the shop for tests.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sim_gateway.h"
#include "sim_options.h"

namespace kopirel::sim {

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

// What to answer: a body, or a dropped connection.
struct ShopAnswer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json;charset=UTF-8";
    std::string location;  // a redirect
    bool drop = false;
};

class ShopPlatform {
public:
    explicit ShopPlatform(const Options& serverOptions) : options(serverOptions) {}

    static bool isShopMethod(const std::string& method);

    // GET /oauth/authorize (the login cookie's user, "" when not logged in).
    ShopAnswer authorize(const Pairs& query, const std::string& user);
    // POST /oauth/token.
    ShopAnswer token(const Pairs& form);
    // POST /router/rest for a shop method; `fault` is the chosen fault ("" none).
    ShopAnswer call(const ShopRequest& request, const std::string& fault, const std::string& pictureBase);
    // GET /space/N.ext: a picture of the picture space; empty when unknown.
    bool spacePicture(const std::string& name, std::string& bytes, std::string& contentType);
    // GET /_sim/shop-items: every item with its parameters and pictures (digests).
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
    };
    struct Token {
        std::string user;
        std::string appKey;
        std::string refreshToken;
        long long callsLeft = -1;  // --session-expire-after: calls until it expires; -1 forever
    };
    struct Code {
        std::string user;
        std::string appKey;
        std::string redirectUri;
    };

    ShopAnswer carryOut(const std::string& method, const ShopRequest& request, const std::string& seller,
                        const std::string& pictureBase);
    std::string storePicture(const std::string& bytes, const std::string& type);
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
    std::uint64_t serial = 0;
};

}  // namespace kopirel::sim
