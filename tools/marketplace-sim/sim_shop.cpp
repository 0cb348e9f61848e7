#include "sim_shop.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "sim_text.h"

namespace kopirel::sim {
namespace {

const std::set<std::string> kShopMethods = {"taobao.picture.upload",   "taobao.item.add",
                                            "taobao.item.img.upload",  "taobao.item.propimg.upload",
                                            "taobao.items.custom.get", "taobao.items.inventory.get",
                                            "taobao.items.onsale.get"};

// "taobao.item.add" -> "add": the /_sim/stats counter of its calls carried out, and the prefix of
// its other counters.
std::string shortName(const std::string& method) {
    if (method == "taobao.item.add") return "add";
    if (method == "taobao.picture.upload") return "picture";
    if (method == "taobao.item.img.upload") return "img";
    if (method == "taobao.item.propimg.upload") return "propimg";
    if (method == "alibaba.item.publish.submit") return "submit";
    if (method == "alibaba.item.edit.fastupdate") return "fastupdate";
    if (method.rfind("alibaba.item.publish.", 0) == 0) return method.substr(21);  // schema.get, props.get
    if (method.rfind("alibaba.item.", 0) == 0) return method.substr(13);  // edit.submit, edit.schema.get
    return method.rfind("taobao.", 0) == 0 ? method.substr(7) : method;
}

bool isErrorAnswer(const ShopAnswer& answer) {
    return answer.body.rfind("{\"error_response\"", 0) == 0;
}

}  // namespace

std::string jsonText(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

ShopAnswer shopJson(std::string body) {
    ShopAnswer answer;
    answer.body = std::move(body);
    return answer;
}

ShopAnswer shopError(int code, const std::string& msg, const std::string& subCode,
                     const std::string& subMsg) {
    std::string body = "{\"error_response\":{\"code\":" + std::to_string(code) + ",\"msg\":" + jsonText(msg);
    if (!subCode.empty()) body += ",\"sub_code\":" + jsonText(subCode);
    if (!subMsg.empty()) body += ",\"sub_msg\":" + jsonText(subMsg);
    return shopJson(body + ",\"request_id\":\"sim\"}}");
}

namespace {

ShopAnswer json(std::string body) {
    return shopJson(std::move(body));
}

ShopAnswer error(int code, const std::string& msg, const std::string& subCode = {},
                 const std::string& subMsg = {}) {
    return shopError(code, msg, subCode, subMsg);
}

ShopAnswer oauthError(const std::string& code, const std::string& description) {
    ShopAnswer answer =
        json("{\"error\":" + jsonText(code) + ",\"error_description\":" + jsonText(description) + "}");
    answer.status = 400;
    return answer;
}

ShopAnswer missing(const std::string& name) {
    return error(40, "Missing required arguments:" + name, "isv.missing-parameter:" + name);
}

ShopAnswer invalid(const std::string& name, const std::string& why) {
    return error(41, "Invalid arguments:" + name, "isv.invalid-parameter:" + name, why);
}

bool isInteger(const std::string& text) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A price: digits with at most two decimals, from 0.01 to 100000000.
bool isPrice(const std::string& text) {
    const std::size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    if (whole.empty() || whole.size() > 9 || fraction.size() > 2 ||
        (dot != std::string::npos && fraction.empty()))
        return false;
    for (char c : whole + fraction) {
        if (c < '0' || c > '9') return false;
    }
    const double value = std::stod(text);
    return value >= 0.01 && value <= 100000000.0;
}

std::vector<std::string> splitList(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

// "jpg", "png" or "gif" by the first bytes; "" for anything else.
std::string pictureType(const std::string& bytes) {
    if (bytes.rfind("\xFF\xD8\xFF", 0) == 0) return "jpg";
    if (bytes.rfind("\x89PNG", 0) == 0) return "png";
    if (bytes.rfind("GIF8", 0) == 0) return "gif";
    return "";
}

constexpr std::size_t kMaxPictureBytes = 3 * 1024 * 1024;

const ShopRequest::File* fileOf(const ShopRequest& request, const std::string& name) {
    for (const auto& file : request.files) {
        if (file.name == name) return &file;
    }
    return nullptr;
}

// The platform's picture checks; "" when the picture is acceptable.
std::string pictureProblem(const ShopRequest::File& file) {
    if (file.bytes.empty()) return "empty picture";
    if (file.bytes.size() > kMaxPictureBytes) return "picture larger than 3M";
    if (pictureType(file.bytes).empty()) return "picture type must be jpg, png or gif";
    return {};
}

std::set<std::string> fieldSet(const std::string& text) {
    std::set<std::string> fields;
    for (std::string field : splitList(text, ',')) {
        field.erase(0, field.find_first_not_of(' '));
        while (!field.empty() && field.back() == ' ') field.pop_back();
        if (!field.empty()) fields.insert(field);
    }
    return fields;
}

// An item of a look-up answer with the requested fields the simulator knows (num_iid, title,
// outer_id, num, price, approve_status, cid); num_iid is a number, the rest texts.
template <class StoredItem>
std::string itemFields(const StoredItem& item, const std::set<std::string>& fields) {
    std::string out;
    auto add = [&](const std::string& name, const std::string& value) {
        if (!fields.count(name)) return;
        out += (out.empty() ? "" : ",") + jsonText(name) + ":" + value;
    };
    add("num_iid", item.numIid);
    add("title", jsonText(pairValue(item.params, "title")));
    add("outer_id", jsonText(pairValue(item.params, "outer_id")));
    add("num", pairValue(item.params, "num"));
    add("price", jsonText(pairValue(item.params, "price")));
    add("approve_status", jsonText(item.approveStatus()));
    add("cid", pairValue(item.params, "cid"));
    return "{" + out + "}";
}

}  // namespace

bool ShopPlatform::isShopMethod(const std::string& method) {
    return kShopMethods.count(method) > 0 || isPublishMethod(method);
}

std::string ShopPlatform::callKey(const ShopRequest& request) {
    const Pairs& p = request.pairs;
    const std::string method = pairValue(p, "method");
    auto digestOf = [&](const char* name) {
        const ShopRequest::File* file = fileOf(request, name);
        return file ? md5Hex(file->bytes) : std::string();
    };
    if (method == "taobao.item.add") return pairValue(p, "title") + "|" + pairValue(p, "outer_id");
    if (method == "taobao.picture.upload") return pairValue(p, "image_input_title") + "|" + digestOf("img");
    if (method == "taobao.item.img.upload")
        return pairValue(p, "num_iid") + "|" + pairValue(p, "position") + "|" + digestOf("image");
    if (method == "taobao.item.propimg.upload")
        return pairValue(p, "num_iid") + "|" + pairValue(p, "properties") + "|" + digestOf("image");
    if (method == "taobao.items.custom.get") return pairValue(p, "outer_id");
    if (method == "alibaba.item.publish.submit") {
        // A creating call, like item.add: the item's title and outer id from the document.
        const std::string schema = pairValue(p, "schema");
        const std::optional<FilledRow> document = readFilledDocument(schema);
        if (!document) return "|" + md5Hex(schema);
        const std::string outerId = document->text("outer_id");
        return document->text("title") + "|" + (outerId.empty() ? document->text("outerId") : outerId);
    }
    if (method == "alibaba.item.edit.submit" || method == "alibaba.item.edit.fastupdate")
        return pairValue(p, "item_id") + "|" + md5Hex(pairValue(p, "schema"));
    if (method == "alibaba.item.edit.schema.get") return pairValue(p, "item_id");
    if (method == "alibaba.item.publish.schema.get") return pairValue(p, "cat_id");
    if (method == "alibaba.item.publish.props.get")
        return pairValue(p, "cat_id") + "|" + pairValue(p, "prop_id");
    if (method == "alibaba.item.publish.market.get") return {};
    return pairValue(p, "q") + "|" + pairValue(p, "page_no");
}

bool ShopPlatform::loseAnswer(const std::string& method, const std::string& key) {
    if (!options.loseAnswerMethods.count(method)) return false;
    if (options.loseAnswersEvery <= 0 && options.loseAnswerRate <= 0.0) return false;
    std::lock_guard lock(mutex);
    std::set<std::string>& keys = carriedOutKeys[method];
    if (!keys.insert(key).second) return false;  // only the first call of a key that was carried out
    const bool byCount =
        options.loseAnswersEvery > 0 && static_cast<long long>(keys.size()) % options.loseAnswersEvery == 0;
    return byCount ||
           unitFraction(mixKey(options.seed, "lose/" + method + "/" + key)) < options.loseAnswerRate;
}

long long ShopPlatform::calls() const {
    std::lock_guard lock(mutex);
    return callCount;
}

ShopAnswer ShopPlatform::authorize(const Pairs& query, const std::string& user) {
    const std::string redirect = pairValue(query, "redirect_uri");
    const std::string appKey = pairValue(query, "client_id");
    if (pairValue(query, "response_type") != "code")
        return oauthError("unsupported_response_type", "response_type must be code");
    bool known = false;
    for (const auto& c : options.credentials) known = known || c.appKey == appKey;
    if (!known) return oauthError("invalid_client", "unknown client_id");
    if (redirect.empty()) return oauthError("invalid_request", "redirect_uri missing");
    ShopAnswer answer;
    if (user.empty()) {
        // The platform asks for a login first; the login page leads back here.
        answer.status = 200;
        answer.contentType = "text/html; charset=UTF-8";
        answer.body = "<html><body><p>请先登录</p><a href=\"/login.htm\">登录</a></body></html>";
        return answer;
    }
    std::string code;
    {
        std::lock_guard lock(mutex);
        code = md5Hex("code/" + std::to_string(options.seed) + "/" + std::to_string(++serial) + "/" + user);
        codes[code] = {user, appKey, redirect};
    }
    const std::string state = pairValue(query, "state");
    answer.status = 302;
    answer.location = redirect + (redirect.find('?') == std::string::npos ? "?" : "&") + "code=" + code +
                      (state.empty() ? "" : "&state=" + state);
    return answer;
}

std::string ShopPlatform::issueToken(const std::string& user, const std::string& appKey) {
    const std::string access =
        "6201" + md5Hex("access/" + std::to_string(options.seed) + "/" + std::to_string(++serial));
    const std::string refresh =
        "6202" + md5Hex("refresh/" + std::to_string(options.seed) + "/" + std::to_string(++serial));
    tokens[access] = {user, appKey, refresh,
                      options.sessionExpireAfter > 0 ? options.sessionExpireAfter : -1};
    refreshTokens[refresh] = access;
    return "{\"access_token\":" + jsonText(access) +
           ",\"token_type\":\"Bearer\",\"expires_in\":" + std::to_string(options.tokenLifetime) +
           ",\"refresh_token\":" + jsonText(refresh) +
           ",\"re_expires_in\":2592000,\"taobao_user_nick\":" + jsonText(percentEncodeText(user)) +
           ",\"taobao_user_id\":\"1\"}";
}

ShopAnswer ShopPlatform::token(const Pairs& form) {
    const std::string appKey = pairValue(form, "client_id");
    const Credential* credential = nullptr;
    for (const auto& c : options.credentials) {
        if (c.appKey == appKey) credential = &c;
    }
    if (!credential || credential->appSecret != pairValue(form, "client_secret")) {
        return oauthError("invalid_client", "client_id or client_secret wrong");
    }
    std::lock_guard lock(mutex);
    const std::string grant = pairValue(form, "grant_type");
    if (grant == "authorization_code") {
        auto found = codes.find(pairValue(form, "code"));
        if (found == codes.end() || found->second.appKey != appKey)
            return oauthError("invalid_grant", "code invalid or used");
        if (found->second.redirectUri != pairValue(form, "redirect_uri"))
            return oauthError("invalid_grant", "redirect_uri mismatch");
        const std::string user = found->second.user;
        codes.erase(found);
        return json(issueToken(user, appKey));
    }
    if (grant == "refresh_token") {
        auto found = refreshTokens.find(pairValue(form, "refresh_token"));
        if (found == refreshTokens.end()) return oauthError("invalid_grant", "refresh_token invalid");
        const auto holder = tokens.find(found->second);
        const std::string user = holder == tokens.end() ? std::string() : holder->second.user;
        if (holder != tokens.end()) tokens.erase(holder);
        refreshTokens.erase(found);
        return json(issueToken(user, appKey));
    }
    return oauthError("unsupported_grant_type", "grant_type");
}

ShopAnswer ShopPlatform::call(const ShopRequest& request, const std::string& requestKey,
                              const std::string& fault, const std::string& pictureBase) {
    const Pairs& pairs = request.pairs;
    const std::string key = pairValue(pairs, "app_key");
    const Credential* credential = nullptr;
    for (const auto& c : options.credentials) {
        if (c.appKey == key) credential = &c;
    }
    if (key.empty()) return error(28, "Missing app key");
    if (!credential) return error(29, "Invalid app Key");
    const std::string method = pairValue(pairs, "method");
    // --retired-item-add: the method is no longer in the platform's catalog.
    if (method == "taobao.item.add" && options.retiredItemAdd) {
        ShopAnswer retired = error(22, "Invalid method");
        retired.counters.push_back("add.retired");
        return retired;
    }
    if (pairValue(pairs, "format") != "json") return error(23, "Invalid format");
    if (pairValue(pairs, "v") != "2.0") return error(33, "Invalid version");
    const std::string timestamp = pairValue(pairs, "timestamp");
    if (timestamp.empty()) return error(30, "Missing timestamp");
    if (!timestampIsCurrent(timestamp)) {
        ShopAnswer refused = error(31, "Invalid timestamp", "isv.invalid-parameter:timestamp",
                                   "timestamp must be GMT+8 within 10 minutes of " + gmt8Now());
        refused.counters.push_back("timestamp.rejected");
        return refused;
    }
    const std::string sign = pairValue(pairs, "sign");
    if (sign.empty()) return error(24, "Missing signature");
    // Only the text parameters are signed: a file parameter never is.
    if (sign != gatewaySignature(pairs, credential->appSecret)) return error(25, "Invalid signature");
    const std::string session = pairValue(pairs, "session");
    if (session.empty()) return error(26, "Missing session");

    std::string seller;
    {
        std::lock_guard lock(mutex);
        ++callCount;
        if (options.callLimitEvery > 0 && callCount % options.callLimitEvery == 0) {
            return error(7, "App Call Limited", "accesscontrol.limited-by-app-access-count",
                         "This ban will last for 1 more seconds");
        }
        auto holder = tokens.find(session);
        if (holder == tokens.end() || holder->second.appKey != key) {
            return error(27, "Invalid session", "invalid-sessionkey", "session invalid");
        }
        if (holder->second.expired || holder->second.callsLeft == 0) {
            return error(27, "Invalid session", "session-expired", "session expired");
        }
        if (options.expireSessionEvery > 0 && ++sessionCalls % options.expireSessionEvery == 0) {
            holder->second.expired = true;
            ShopAnswer expired = error(27, "Invalid session", "session-expired", "session expired");
            expired.counters.push_back("session.expired");
            return expired;
        }
        if (holder->second.callsLeft > 0) --holder->second.callsLeft;
        seller = holder->second.user;
    }
    if (fault == "error" || fault == "isp") {
        ShopAnswer busy = error(15, "Remote service error", "isp.remote-service-error", "system busy");
        busy.counters.push_back("upload.fault.isp");
        return busy;
    }
    if (fault == "drop") {
        ShopAnswer dropped;
        dropped.silent = true;
        dropped.counters.push_back("upload.fault.drop");
        return dropped;
    }
    ShopAnswer answer = carryOut(method, request, seller, pictureBase);
    if (!isErrorAnswer(answer)) answer.counters.push_back(shortName(method));
    const bool lose = !isErrorAnswer(answer) && loseAnswer(method, requestKey);
    // "lost": the call was carried out and the connection closes before its answer; "cut": its
    // answer breaks off after the headers.
    if (fault == "lost") {
        answer.silent = true;
        answer.counters.push_back("upload.fault.lost");
    } else if (fault == "cut") {
        answer.drop = true;
        answer.counters.push_back("upload.fault.cut");
    } else if (lose) {
        answer.silent = true;
        answer.counters.push_back(shortName(method) + ".answer-lost");
    }
    return answer;
}

std::string ShopPlatform::storePicture(const std::string& bytes, const std::string& type) {
    const std::string digest = md5Hex(bytes);
    pictures[digest] = {bytes, type};
    return digest;
}

ShopAnswer ShopPlatform::carryOut(const std::string& method, const ShopRequest& request,
                                  const std::string& seller, const std::string& pictureBase) {
    const Pairs& p = request.pairs;
    std::lock_guard lock(mutex);
    auto findItem = [&](const std::string& numIid) -> Item* {
        for (Item& item : items) {
            if (item.numIid == numIid && item.seller == seller) return &item;
        }
        return nullptr;
    };
    if (method == "taobao.picture.upload") {
        if (pairValue(p, "picture_category_id").empty()) return missing("picture_category_id");
        if (pairValue(p, "image_input_title").empty()) return missing("image_input_title");
        const ShopRequest::File* img = fileOf(request, "img");
        if (!img) return missing("img");
        if (const std::string why = pictureProblem(*img); !why.empty()) return invalid("img", why);
        const std::string type = pictureType(img->bytes);
        const std::string digest = storePicture(img->bytes, type);
        const std::string name = std::to_string(space.size() + 1) + "." + type;
        space.emplace_back(name, digest);
        return json(
            "{\"picture_upload_response\":{\"picture\":{\"picture_id\":" + std::to_string(space.size()) +
            ",\"picture_path\":" + jsonText(pictureBase + "/space/" + name) +
            ",\"title\":" + jsonText(pairValue(p, "image_input_title")) + "}}}");
    }
    if (method == "taobao.item.add") {
        for (const char* name : {"num", "price", "type", "stuff_status", "title", "desc", "location.state",
                                 "location.city", "cid"}) {
            if (pairValue(p, name).empty()) return missing(name);
        }
        if (!isInteger(pairValue(p, "num"))) return invalid("num", "num must be an integer");
        if (!isPrice(pairValue(p, "price")))
            return invalid("price", "price must be 0.01-100000000 with 2 decimals");
        if (pairValue(p, "type") != "fixed" && pairValue(p, "type") != "auction")
            return invalid("type", "fixed or auction");
        const std::string stuff = pairValue(p, "stuff_status");
        if (stuff != "new" && stuff != "second" && stuff != "unused")
            return invalid("stuff_status", "new, second or unused");
        const std::string approve = pairValue(p, "approve_status");
        if (!approve.empty() && approve != "onsale" && approve != "instock")
            return invalid("approve_status", "onsale or instock");
        if (!isInteger(pairValue(p, "cid"))) return invalid("cid", "cid must be a number");
        const std::string skuProperties = pairValue(p, "sku_properties");
        if (!skuProperties.empty()) {
            const auto properties = splitList(skuProperties, ',');
            const auto quantities = splitList(pairValue(p, "sku_quantities"), ',');
            const auto prices = splitList(pairValue(p, "sku_prices"), ',');
            if (quantities.size() != properties.size() || prices.size() != properties.size()) {
                return error(15, "Remote service error", "isv.invalid-parameter:sku",
                             "sku lists differ in length");
            }
            if (hasPair(p, "sku_outer_ids") &&
                splitList(pairValue(p, "sku_outer_ids"), ',').size() != properties.size()) {
                return error(15, "Remote service error", "isv.invalid-parameter:sku_outer_ids",
                             "sku lists differ in length");
            }
            for (const auto& q : quantities) {
                if (!isInteger(q)) return invalid("sku_quantities", "quantities must be integers");
            }
            for (const auto& price : prices) {
                if (!isPrice(price)) return invalid("sku_prices", "prices must have at most 2 decimals");
            }
            long long total = 0;
            for (const auto& q : quantities) total += std::stoll(q);
            if (total != std::stoll(pairValue(p, "num"))) {
                return error(15, "Remote service error", "isv.invalid-parameter:num",
                             "商品数量num必须为大于等于0的整数，且需要等于Sku所有数量的和（" +
                                 std::to_string(total) + "）");
            }
        }
        // Fees: the seller who pays the freight names no fee; a fee is 0.01 to 999.00.
        const std::string payer = pairValue(p, "freight_payer");
        if (!payer.empty() && payer != "seller" && payer != "buyer")
            return invalid("freight_payer", "seller or buyer");
        const bool sellerPays = payer == "seller";
        for (const char* name : {"post_fee", "express_fee", "ems_fee"}) {
            const std::string fee = pairValue(p, name);
            if (fee.empty()) continue;
            if (sellerPays) return invalid(name, "卖家承担运费时不能设置运费");
            if (!isPrice(fee) || std::stod(fee) > 999.0)
                return invalid(name, "运费取值范围为0.01-999.00，精确到2位小数");
        }
        Item item;
        if (const ShopRequest::File* image = fileOf(request, "image")) {
            if (const std::string why = pictureProblem(*image); !why.empty()) return invalid("image", why);
            item.images[0] = storePicture(image->bytes, pictureType(image->bytes));
        }
        item.numIid = std::to_string(600000000000ull + items.size() + 1);
        item.seller = seller;
        item.appKey = pairValue(p, "app_key");
        item.params.emplace_back("published_by", "item.add");
        for (const auto& pair : p) {
            static const std::set<std::string> kCommon = {"app_key", "format",      "method",    "session",
                                                          "sign",    "sign_method", "timestamp", "v"};
            if (!kCommon.count(pair.first)) item.params.push_back(pair);
        }
        items.push_back(item);
        return json("{\"item_add_response\":{\"item\":{\"num_iid\":" + item.numIid +
                    ",\"created\":\"2024-01-01 00:00:00\"}}}");
    }
    if (method == "taobao.item.img.upload" || method == "taobao.item.propimg.upload") {
        const bool prop = method == "taobao.item.propimg.upload";
        if (pairValue(p, "num_iid").empty()) return missing("num_iid");
        Item* item = findItem(pairValue(p, "num_iid"));
        if (!item) return error(15, "Remote service error", "isv.item-not-exist", "item not found");
        const ShopRequest::File* image = fileOf(request, "image");
        if (!image) return missing("image");
        if (const std::string why = pictureProblem(*image); !why.empty()) return invalid("image", why);
        const std::string digest = storePicture(image->bytes, pictureType(image->bytes));
        if (prop) {
            const std::string properties = pairValue(p, "properties");
            if (properties.empty()) return missing("properties");
            item->propImages[properties] = digest;  // one picture per property value: a second replaces it
            ++item->propImageUploads;
            return json("{\"item_propimg_upload_response\":{\"prop_img\":{\"id\":" +
                        std::to_string(++serial) + ",\"properties\":" + jsonText(properties) + "}}}");
        }
        const std::string position = pairValue(p, "position");
        if (!position.empty() && !isInteger(position))
            return invalid("position", "position must be a number");
        const int at = position.empty() ? static_cast<int>(item->images.size()) : std::stoi(position);
        item->images[at] = digest;
        ++item->imageUploads;
        return json("{\"item_img_upload_response\":{\"item_img\":{\"id\":" + std::to_string(++serial) +
                    ",\"position\":" + std::to_string(at) + "}}}");
    }
    if (method == "taobao.items.custom.get") {
        const std::string outerIds = pairValue(p, "outer_id");
        if (outerIds.empty()) return missing("outer_id");
        if (pairValue(p, "fields").empty()) return missing("fields");
        // A comma-separated list: an outer id that holds "," is two ids here and finds nothing.
        const std::vector<std::string> wanted = splitList(outerIds, ',');
        if (wanted.size() > 40) return invalid("outer_id", "at most 40 outer ids");
        const std::set<std::string> fields = fieldSet(pairValue(p, "fields"));
        std::string list;
        for (const Item& item : items) {
            if (item.seller != seller) continue;
            const std::string outerId = pairValue(item.params, "outer_id");
            if (outerId.empty() || std::find(wanted.begin(), wanted.end(), outerId) == wanted.end()) continue;
            if (!list.empty()) list += ",";
            list += itemFields(item, fields);
        }
        // The platform leaves out an empty list.
        return json("{\"items_custom_get_response\":{" +
                    (list.empty() ? std::string() : "\"items\":{\"item\":[" + list + "]}") + "}}");
    }
    if (method == "taobao.items.inventory.get" || method == "taobao.items.onsale.get") {
        return itemList(method, p, seller);
    }
    if (isPublishMethod(method)) return publishCall(method, request, seller, pictureBase);
    return error(22, "Invalid method");
}

ShopAnswer ShopPlatform::itemList(const std::string& method, const Pairs& p, const std::string& seller) {
    // Called under the lock by carryOut.
    if (pairValue(p, "fields").empty()) return missing("fields");
    const std::string pageNoText = pairValue(p, "page_no");
    const std::string pageSizeText = pairValue(p, "page_size");
    if (!pageNoText.empty() &&
        (!isInteger(pageNoText) || std::stoi(pageNoText) < 1 || std::stoi(pageNoText) > 101))
        return invalid("page_no", "page_no must be 1-101");
    if (!pageSizeText.empty() &&
        (!isInteger(pageSizeText) || std::stoi(pageSizeText) < 1 || std::stoi(pageSizeText) > 200))
        return invalid("page_size", "page_size must be 1-200");
    const std::size_t pageNo = pageNoText.empty() ? 1 : static_cast<std::size_t>(std::stoi(pageNoText));
    const std::size_t pageSize =
        pageSizeText.empty() ? 40 : static_cast<std::size_t>(std::stoi(pageSizeText));
    const std::string wantedStatus = method == "taobao.items.onsale.get" ? "onsale" : "instock";
    const std::string q = pairValue(p, "q");
    const std::set<std::string> fields = fieldSet(pairValue(p, "fields"));
    // Newest first, the platform's default order (list_time:desc).
    std::vector<const Item*> found;
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        if (item->seller != seller || item->approveStatus() != wantedStatus) continue;
        if (!q.empty() && pairValue(item->params, "title").find(q) == std::string::npos) continue;
        found.push_back(&*item);
    }
    std::string list;
    for (std::size_t i = (pageNo - 1) * pageSize; i < found.size() && i < pageNo * pageSize; ++i) {
        if (!list.empty()) list += ",";
        list += itemFields(*found[i], fields);
    }
    const std::string root =
        method == "taobao.items.onsale.get" ? "items_onsale_get_response" : "items_inventory_get_response";
    return json("{" + jsonText(root) + ":{" +
                (list.empty() ? std::string() : "\"items\":{\"item\":[" + list + "]},") +
                "\"total_results\":" + std::to_string(found.size()) + "}}");
}

bool ShopPlatform::spacePicture(const std::string& name, std::string& bytes, std::string& contentType) {
    std::lock_guard lock(mutex);
    for (const auto& [file, digest] : space) {
        if (file != name) continue;
        const Picture& picture = pictures[digest];
        bytes = picture.bytes;
        contentType = picture.type == "jpg" ? "image/jpeg" : "image/" + picture.type;
        return true;
    }
    return false;
}

std::string ShopPlatform::itemsJson() {
    std::lock_guard lock(mutex);
    std::string out = "{\"items\":[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (i > 0) out += ",\n";
        out += "{\"num_iid\":" + jsonText(item.numIid) + ",\"seller\":" + jsonText(item.seller) +
               ",\"app_key\":" + jsonText(item.appKey);
        for (const char* name : {"title", "outer_id", "num", "price"})
            out += "," + jsonText(name) + ":" + jsonText(pairValue(item.params, name));
        out += ",\"approve_status\":" + jsonText(item.approveStatus()) + ",\"skus\":[";
        const std::string skuProperties = pairValue(item.params, "sku_properties");
        if (!skuProperties.empty()) {
            const auto properties = splitList(skuProperties, ',');
            const auto quantities = splitList(pairValue(item.params, "sku_quantities"), ',');
            const auto prices = splitList(pairValue(item.params, "sku_prices"), ',');
            const auto outerIds = splitList(pairValue(item.params, "sku_outer_ids"), ',');
            for (std::size_t k = 0; k < properties.size(); ++k) {
                auto at = [k](const std::vector<std::string>& list) {
                    return k < list.size() ? list[k] : std::string();
                };
                out += std::string(k > 0 ? "," : "") + "{\"properties\":" + jsonText(properties[k]) +
                       ",\"quantity\":" + jsonText(at(quantities)) + ",\"price\":" + jsonText(at(prices)) +
                       ",\"outer_id\":" + jsonText(at(outerIds)) + "}";
            }
        }
        out += "],\"image_count\":" + std::to_string(item.images.size()) +
               ",\"prop_image_count\":" + std::to_string(item.propImages.size()) +
               ",\"image_uploads\":" + std::to_string(item.imageUploads) +
               ",\"prop_image_uploads\":" + std::to_string(item.propImageUploads) + ",\"params\":{";
        for (std::size_t k = 0; k < item.params.size(); ++k) {
            if (k > 0) out += ",";
            out += jsonText(item.params[k].first) + ":" + jsonText(item.params[k].second);
        }
        out += "},\"images\":{";
        bool first = true;
        for (const auto& [position, digest] : item.images) {
            if (!first) out += ",";
            first = false;
            out += jsonText(std::to_string(position)) + ":" + jsonText(digest);
        }
        out += "},\"prop_images\":{";
        first = true;
        for (const auto& [properties, digest] : item.propImages) {
            if (!first) out += ",";
            first = false;
            out += jsonText(properties) + ":" + jsonText(digest);
        }
        out += "}," + publishedJson(item) + "}";
    }
    out += "],\"picture_space\":{";
    for (std::size_t i = 0; i < space.size(); ++i) {
        if (i > 0) out += ",";
        out += jsonText(space[i].first) + ":" + jsonText(space[i].second);
    }
    return out + "}}\n";
}

}  // namespace kopirel::sim
