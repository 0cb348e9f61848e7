#include "sim_gateway.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "sim_text.h"

namespace kopirel::sim {

namespace {

// Numbers run sim1, sim2 and so on across error and item replies alike. The atomic keeps them
// distinct when replies are built on several threads at once.
std::string requestId() {
    static std::atomic<unsigned long long> counter{0};
    return "sim" + std::to_string(++counter);
}

constexpr long long kGmt8OffsetSeconds = 8 * 3600;
constexpr long long kTimestampToleranceSeconds = 10 * 60;

// Days from 1970-01-01 to the civil date (proleptic Gregorian), independent of any time zone.
long long daysFromCivil(long long year, unsigned month, unsigned day) {
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

long long gmt8Seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(since).count() + kGmt8OffsetSeconds;
}

bool isTimestampText(const std::string& text) {
    // yyyy-MM-dd HH:mm:ss
    if (text.size() != 19) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool ok = (i == 4 || i == 7)     ? c == '-'
                  : i == 10              ? c == ' '
                  : (i == 13 || i == 16) ? c == ':'
                                         : std::isdigit(static_cast<unsigned char>(c)) != 0;
        if (!ok) return false;
    }
    return true;
}

bool isNumber(const std::string& text) {
    // Twenty digits is the upper limit and the id stays text throughout, so there is no integer
    // conversion that could overflow. The empty string is not a number.
    return !text.empty() && text.size() <= 20 && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

// The pointer refers into the caller's vector, so it is valid only while that vector is left
// unchanged. With a key listed twice the first entry wins.
const Credential* findCredential(const std::vector<Credential>& credentials, const std::string& key) {
    for (const auto& credential : credentials) {
        if (credential.appKey == key) return &credential;
    }
    return nullptr;
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string element(const std::string& name, const std::string& text) {
    return "<" + name + ">" + xmlEscape(text) + "</" + name + ">";
}

bool wanted(const std::set<std::string>& fields, const std::string& name) {
    if (fields.empty()) return true;
    if (fields.count(name)) return true;
    // A request for a subfield selects the whole group: with {"sku.price"} and name "sku",
    // lower_bound("sku.") lands on "sku.price", which has the prefix. The dot keeps "sku_id" from
    // selecting "sku".
    auto after = fields.lower_bound(name + ".");
    return after != fields.end() && after->rfind(name + ".", 0) == 0;
}

CallCheck refusedCall() {
    CallCheck check;
    check.errorReply = errorReply(7, "App Call Limited", "accesscontrol.limited-by-app-access-count",
                                  "This ban will last for 71 more seconds");
    return check;
}

}  // namespace

bool timestampIsCurrent(const std::string& text) {
    if (!isTimestampText(text)) return false;
    auto number = [&](std::size_t at, std::size_t length) { return std::stoi(text.substr(at, length)); };
    const int month = number(5, 2);
    const int day = number(8, 2);
    const int hour = number(11, 2);
    const int minute = number(14, 2);
    const int second = number(17, 2);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return false;
    const long long stamp =
        daysFromCivil(number(0, 4), static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
        hour * 3600 + minute * 60 + second;
    return std::llabs(stamp - gmt8Seconds()) <= kTimestampToleranceSeconds;
}

std::string gmt8Now() {
    long long seconds = gmt8Seconds();
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Civil date from days since 1970-01-01.
    days += 719468;
    const long long era = days / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = static_cast<long long>(yearOfEra) + era * 400 + (month <= 2);
    char text[96];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02lld:%02lld:%02lld", year, month, day, rest / 3600,
                  rest / 60 % 60, rest % 60);
    return text;
}

std::string gatewaySignature(const Pairs& pairs, const std::string& secret) {
    Pairs sorted;
    for (const auto& pair : pairs) {
        if (pair.first != "sign") sorted.push_back(pair);
    }
    // A stable sort keeps pairs of the same name in arrival order, so the digest stays defined for
    // repeated names. With secret S and pairs b=2, a=1, sign=X the hashed text is Sa1b2S.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string source = secret;
    for (const auto& [name, value] : sorted) source += name + value;
    source += secret;
    return md5Hex(source, true);
}

std::string errorReply(int code, const std::string& message, const std::string& subCode,
                       const std::string& subMessage) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><error_response>";
    out += element("code", std::to_string(code)) + element("msg", message);
    if (!subCode.empty()) out += element("sub_code", subCode);
    if (!subMessage.empty()) out += element("sub_msg", subMessage);
    out += element("request_id", requestId()) + "</error_response>";
    return out;
}

CallCheck checkGatewayCall(const Pairs& pairs, const std::vector<Credential>& credentials,
                           const std::set<std::string>& refusedKeys) {
    CallCheck check;
    std::string key = pairValue(pairs, "app_key");
    std::string method = pairValue(pairs, "method");
    if (key.empty()) {
        check.errorReply = errorReply(28, "Missing app key");
        return check;
    }
    const Credential* credential = findCredential(credentials, key);
    if (!credential) {
        check.errorReply = errorReply(29, "Invalid app Key");
        return check;
    }
    if (method.empty()) {
        check.errorReply = errorReply(21, "Missing method");
        return check;
    }
    if (method != "taobao.item.get") {
        check.errorReply = errorReply(22, "Invalid method");
        return check;
    }
    std::string sign = pairValue(pairs, "sign");
    if (sign.empty()) {
        check.errorReply = errorReply(26, "Missing signature");
        return check;
    }
    std::string signMethod = pairValue(pairs, "sign_method");
    if (!signMethod.empty() && signMethod != "md5") {
        check.errorReply = errorReply(24, "Invalid sign method");
        return check;
    }
    std::string timestamp = pairValue(pairs, "timestamp");
    if (timestamp.empty()) {
        check.errorReply = errorReply(30, "Missing timestamp");
        return check;
    }
    if (!timestampIsCurrent(timestamp)) {
        check.errorReply = errorReply(31, "Invalid timestamp");
        return check;
    }
    if (pairValue(pairs, "v") != "2.0") {
        check.errorReply = errorReply(34, "Invalid version");
        return check;
    }
    std::string format = pairValue(pairs, "format");
    if (!format.empty() && format != "xml") {
        check.errorReply = errorReply(23, "Invalid format");
        return check;
    }
    if (sign != gatewaySignature(pairs, credential->appSecret)) {
        check.errorReply = errorReply(25, "Invalid signature");
        return check;
    }
    if (refusedKeys.count(key)) return refusedCall();
    std::string fields = pairValue(pairs, "fields");
    std::string itemId = pairValue(pairs, "num_iid");
    if (fields.empty() || itemId.empty()) {
        check.errorReply = errorReply(
            40, std::string("Missing required arguments:") + (fields.empty() ? "fields" : "num_iid"));
        return check;
    }
    if (!isNumber(itemId)) {
        check.errorReply = errorReply(41, "Invalid arguments:num_iid");
        return check;
    }
    std::size_t start = 0;
    while (start <= fields.size()) {
        std::size_t end = fields.find(',', start);
        if (end == std::string::npos) end = fields.size();
        std::string field = fields.substr(start, end - start);
        field.erase(0, field.find_first_not_of(' '));
        while (!field.empty() && field.back() == ' ') field.pop_back();
        if (!field.empty()) check.fields.insert(field);
        start = end + 1;
    }
    check.accepted = true;
    check.itemId = itemId;
    check.appKey = key;
    return check;
}

CallCheck checkRelayCall(const std::string& body, const std::string& contentType, const std::string& suffix,
                         const std::vector<Credential>& credentials,
                         const std::set<std::string>& refusedKeys) {
    CallCheck check;
    // A prefix test, so a parameter such as a charset may follow the type. With another type the
    // body is not parsed at all and the reply names _id as missing.
    if (contentType.rfind("application/x-www-form-urlencoded", 0) != 0) {
        check.errorReply = errorReply(40, "Missing required arguments:_id");
        return check;
    }
    Pairs pairs = parsePairs(body);
    std::string itemId = pairValue(pairs, "_id");
    std::string hash = pairValue(pairs, "m");
    if (itemId.empty() || hash.empty()) {
        check.errorReply =
            errorReply(40, std::string("Missing required arguments:") + (itemId.empty() ? "_id" : "m"));
        return check;
    }
    if (!isNumber(itemId)) {
        check.errorReply = errorReply(41, "Invalid arguments:_id");
        return check;
    }
    // The body carries no app key, so each credential with the right ending is tried until its
    // secret reproduces the hash; keys that share an ending are told apart this way. The accepted
    // check leaves fields empty, which makes itemReply send everything.
    for (const auto& credential : credentials) {
        if (!endsWith(credential.appKey, suffix)) continue;
        if (md5Hex(itemId + credential.appSecret) != hash) continue;
        if (refusedKeys.count(credential.appKey)) return refusedCall();
        check.accepted = true;
        check.itemId = itemId;
        check.appKey = credential.appKey;
        return check;
    }
    check.errorReply = errorReply(25, "Invalid signature");
    return check;
}

std::string itemReply(const ItemDetail& detail, const std::set<std::string>& fields) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_get_response><item>";
    for (const auto& [name, value] : detail.fields) {
        if (!wanted(fields, name)) continue;
        // The tail goes in after the escaped value and is not escaped itself, so its raw quotes
        // and line breaks reach the client inside title and outer_id.
        if ((name == "title" || name == "outer_id") && !detail.rawTail.empty()) {
            out += "<" + name + ">" + xmlEscape(value) + detail.rawTail + "</" + name + ">";
        } else {
            out += element(name, value);
        }
    }
    if (wanted(fields, "location")) {
        out += "<location>" + element("city", detail.locationCity) + element("state", detail.locationState) +
               "</location>";
    }
    if (wanted(fields, "sell_point") && !detail.sellPoint.empty())
        out += element("sell_point", detail.sellPoint);
    if (wanted(fields, "food_security") && !detail.foodSecurity.empty()) {
        out += "<food_security>";
        for (const auto& [name, value] : detail.foodSecurity) out += element(name, value);
        out += "</food_security>";
    }
    // An item without SKUs gets no skus element at all, rather than an empty list. A wanted group
    // is written whole, whichever subfield was asked for.
    if (wanted(fields, "sku") && !detail.skus.empty()) {
        out += "<skus list=\"true\">";
        for (const Sku& sku : detail.skus) {
            out += "<sku>" + element("outer_id", sku.outerId) + element("price", sku.price) +
                   element("properties", sku.properties) + element("properties_name", sku.propertiesName) +
                   element("quantity", sku.quantity) + element("sku_id", sku.skuId) + "</sku>";
        }
        out += "</skus>";
    }
    if (wanted(fields, "item_img") && !detail.itemImages.empty()) {
        out += "<item_imgs list=\"true\">";
        for (std::size_t i = 0; i < detail.itemImages.size(); ++i) {
            out += "<item_img>" + element("position", std::to_string(i)) +
                   element("url", detail.itemImages[i]) + "</item_img>";
        }
        out += "</item_imgs>";
    }
    if (wanted(fields, "prop_img") && !detail.propImages.empty()) {
        out += "<prop_imgs list=\"true\">";
        for (std::size_t i = 0; i < detail.propImages.size(); ++i) {
            out += "<prop_img>" + element("position", std::to_string(i)) +
                   element("properties", detail.propImages[i].first) +
                   element("url", detail.propImages[i].second) + "</prop_img>";
        }
        out += "</prop_imgs>";
    }
    if (wanted(fields, "desc")) out += element("desc", detail.description);
    if (wanted(fields, "wireless_desc")) out += element("wireless_desc", detail.wirelessDescription);
    out += "</item><request_id>" + requestId() + "</request_id></item_get_response>";
    return out;
}

}  // namespace kopirel::sim
