#pragma once

// The open platform's side of the item-details call: the signed gateway request of taobao.item.get,
// the two relays with their hashed form body, and the XML replies (item_get_response, error_response).

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim_catalog.h"
#include "sim_options.h"

namespace kopirel::sim {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The signature of a gateway request: md5 over secret + name/value pairs sorted by name (every pair but
// "sign") + secret, as 32 upper-case hexadecimal digits.
std::string gatewaySignature(const Pairs& pairs, const std::string& secret);

// The platform reads `timestamp` as GMT+8 wall time and refuses one more than ten minutes away from
// its own clock. True when `text` is "yyyy-MM-dd HH:mm:ss" and within that window of now in GMT+8
// (taken from the UTC system clock, never the local time zone).
bool timestampIsCurrent(const std::string& text);
// The simulator's own GMT+8 wall time, in that form.
std::string gmt8Now();

struct CallCheck {
    bool accepted = false;
    std::string errorReply;  // the error_response document when not accepted
    std::string itemId;
    std::string appKey;
    std::set<std::string> fields;  // requested fields; empty: all
};

// Checks a gateway request (its query or form pairs, "+" and %XX already decoded).
CallCheck checkGatewayCall(const Pairs& pairs, const std::vector<Credential>& credentials,
                           const std::set<std::string>& refusedKeys);

// Checks a relay body "_id=ID&m=md5(ID + secret)" against the secrets of the keys ending in suffix.
CallCheck checkRelayCall(const std::string& body, const std::string& contentType, const std::string& suffix,
                         const std::vector<Credential>& credentials,
                         const std::set<std::string>& refusedKeys);

std::string errorReply(int code, const std::string& message, const std::string& subCode = {},
                       const std::string& subMessage = {});

// The item_get_response document (UTF-8, declared so) with the requested fields (all when empty).
std::string itemReply(const ItemDetail& detail, const std::set<std::string>& fields);

}  // namespace kopirel::sim
