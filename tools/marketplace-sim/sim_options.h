#pragma once

// The command line of the loopback marketplace.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kopirel::sim {

struct Credential {
    std::string appKey;
    std::string appSecret;
};

struct Options {
    int port = 0;
    int latencyMs = 0;
    double gatewayFaultRate = 0.0;
    double pictureFaultRate = 0.0;
    std::vector<std::string> gatewayFaults{"error", "garbage", "html", "drop", "empty"};
    std::vector<std::string> pictureFaults{"placeholder", "404", "empty", "drop"};
    double slowRate = 0.0;
    int slowMs = 3000;
    int shops = 3;
    int itemsPerShop = 40;
    int pageSize = 20;
    int categoriesPerShop = 3;
    std::uint64_t seed = 1;
    int layout = 0;      // 0: shop s uses layout ((s - 1) % 5) + 1
    int pageMarker = 0;  // 0: chosen per shop
    std::vector<Credential> credentials;
    std::set<std::string> refusedKeys;
    int lockEvery = 0;
    std::set<int> lockPages;
    bool requireLogin = false;
    bool hostileDetails = false;         // every fifth item's details carry raw quotes, commas and line ends
    bool templateListing = false;        // the listing inside a template script element (the old default)
    std::string charset = "gbk";         // gbk | utf-8 | utf-8-meta | mixed
    std::string addressStyle = "plain";  // plain | names
    std::string nameDomain = "shop.test";
    std::string writeAddresses;
    bool printAddresses = false;
    bool verbose = false;
    std::string requestLog;
    // The seller's shop (uploads): faulty shop calls, a call limit on every N-th call, access tokens
    // that stop working after N calls, and the lifetime the token endpoint announces.
    double uploadFaultRate = 0.0;
    std::vector<std::string> uploadFaults{"error", "drop", "lost", "cut"};
    int callLimitEvery = 0;
    long long sessionExpireAfter = 0;
    int tokenLifetime = 86400;
    // Every N-th shop call with a valid session expires that session (answered 27 session-expired).
    int expireSessionEvery = 0;
    // Answers lost after the call was carried out: the first call of every N-th call key (in arrival
    // order), or of the keys a seeded draw picks with this rate, for these methods (full names).
    int loseAnswersEvery = 0;
    double loseAnswerRate = 0.0;
    std::set<std::string> loseAnswerMethods{"taobao.item.add", "alibaba.item.publish.submit"};
    // taobao.item.add answers 22 "Invalid method", as for a method the platform no longer lists.
    bool retiredItemAdd = false;
    // 307 redirects of the gateway (/router/rest) and the token endpoint (/oauth/token): the target
    // ("listener": the simulator's own recorder on 127.0.0.2) and how many requests, from the first,
    // are redirected (0: every one).
    std::string redirectGatewayTo;
    int redirectGatewayFirst = 0;
    std::string redirectTokenTo;
    int redirectTokenFirst = 0;
    bool redirectListener = false;
};

enum class ParseOutcome { Run, Help, Error };

// Reads argv into options; on Error, message says why.
ParseOutcome parseOptions(int argc, char** argv, Options& options, std::string& message);

// Reads "KEY=SECRET" or "KEY:SECRET" lines (blank lines and "#"/";" comments skipped); when the file has
// sections, only the lines of [credentials] count, so the program's own credentials file can be given.
bool readCredentialFile(const std::string& path, std::vector<Credential>& credentials, std::string& message);

const char* helpText();

}  // namespace kopirel::sim
