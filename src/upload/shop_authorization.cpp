#include "upload/shop_authorization.h"

#include <openssl/rand.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <tuple>

#include "core/program_home.h"
#include "text/gbk.h"
#include "text/native_path.h"
#include "upload/form_encoding.h"
#include "upload/json_value.h"
#include "web/timed_request.h"

namespace kopirel {
namespace {

// An access token this close to its end is refreshed before it is used.
constexpr std::int64_t kExpiryMarginSeconds = 60;

std::int64_t toSeconds(const std::string& text) {
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string randomState() {
    unsigned char random[16];
    if (RAND_bytes(random, sizeof random) != 1) return {};
    std::string state;
    char hex[3];
    for (unsigned char b : random) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        state += hex;
    }
    return state;
}

std::filesystem::path pendingStatePath(const std::filesystem::path& home) {
    return optionsFolder(home) / "shop-authorize.ini";
}

// The state and redirect address of the latest authorize address, one per line.
void keepPendingState(const std::filesystem::path& home, const std::string& state,
                      const std::string& redirectUri) {
    std::error_code error;
    std::filesystem::create_directories(optionsFolder(home), error);
    writeFileWhole(pendingStatePath(home), state + "\n" + redirectUri + "\n", 0600);
}

std::pair<std::string, std::string> keptPendingState(const std::filesystem::path& home) {
    std::string bytes;
    if (!readFileWhole(pendingStatePath(home), bytes)) return {};
    const std::size_t end = bytes.find('\n');
    if (end == std::string::npos) return {};
    std::string redirect = bytes.substr(end + 1);
    while (!redirect.empty() && (redirect.back() == '\n' || redirect.back() == '\r')) redirect.pop_back();
    return {bytes.substr(0, end), redirect};
}

}  // namespace

ShopAuthorization::ShopAuthorization(std::filesystem::path programHome, AddressSettings addressSettings,
                                     AppCredential credential, Clock nowClock)
    : home(std::move(programHome)),
      addresses(std::move(addressSettings)),
      app(std::move(credential)),
      clock(std::move(nowClock)) {}

std::int64_t ShopAuthorization::now() const {
    if (clock) return clock();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string ShopAuthorization::authorizeAddress(std::string_view redirectUri) {
    if (app.appKey.empty()) return {};
    std::string state = randomState();
    if (state.empty()) return {};
    std::lock_guard lock(mutex);
    pendingState = state;
    pendingRedirectUri = std::string(redirectUri);
    keepPendingState(home, pendingState, pendingRedirectUri);
    const char separator = addresses.oauthAuthorizeAddress.find('?') == std::string::npos ? '?' : '&';
    return addresses.oauthAuthorizeAddress + separator +
           urlEncodedForm({{"response_type", "code"},
                           {"client_id", app.appKey},
                           {"redirect_uri", std::string(redirectUri)},
                           {"state", state},
                           {"view", "web"}});
}

AuthorizationResult ShopAuthorization::acceptRedirect(std::string_view redirectedAddress) {
    std::string state;
    std::string redirectUri;
    {
        std::lock_guard lock(mutex);
        state = std::exchange(pendingState, {});
        redirectUri = std::exchange(pendingRedirectUri, {});
        if (state.empty()) std::tie(state, redirectUri) = keptPendingState(home);
        std::error_code error;
        std::filesystem::remove(pendingStatePath(home), error);
    }
    bool hasError = false;
    const std::string error = queryValue(redirectedAddress, "error", &hasError);
    if (hasError) {
        const std::string description =
            validGbk(utf8ToGbk(queryValue(redirectedAddress, "error_description")));
        return {false, "授权未完成：" + validGbk(utf8ToGbk(error)) +
                           (description.empty() ? "" : "，" + description)};
    }
    if (state.empty() || queryValue(redirectedAddress, "state") != state) {
        return {false, "授权未完成：返回地址与本次授权不符，请重新授权"};
    }
    const std::string code = queryValue(redirectedAddress, "code");
    if (code.empty()) return {false, "授权未完成：返回地址中没有授权码"};
    return exchange(urlEncodedForm({{"grant_type", "authorization_code"},
                                    {"client_id", app.appKey},
                                    {"client_secret", app.appSecret},
                                    {"code", code},
                                    {"redirect_uri", redirectUri}}),
                    "");
}

bool ShopAuthorization::isRedirect(std::string_view address) const {
    std::string redirectUri;
    {
        std::lock_guard lock(mutex);
        redirectUri = pendingRedirectUri;
    }
    if (redirectUri.empty()) return false;
    if (!address.starts_with(redirectUri)) return false;
    // The address itself, or it followed by its query or a further query parameter.
    const std::string_view rest = address.substr(redirectUri.size());
    return rest.empty() || rest.front() == '?' || rest.front() == '&' || rest.front() == '#';
}

AuthorizationResult ShopAuthorization::refresh() {
    const std::optional<ShopToken> kept = token();
    if (!kept || kept->refreshToken.empty()) return {false, "店铺尚未授权，请先授权店铺"};
    if (kept->refreshExpiresAt != 0 && kept->refreshExpiresAt <= now()) {
        return {false, "店铺授权已过期，请重新授权店铺"};
    }
    return exchange(urlEncodedForm({{"grant_type", "refresh_token"},
                                    {"client_id", app.appKey},
                                    {"client_secret", app.appSecret},
                                    {"refresh_token", kept->refreshToken}}),
                    kept->nick);
}

AuthorizationResult ShopAuthorization::exchange(const std::string& form, const std::string& knownNick) {
    const std::string answer = fetchWithTimeout(addresses.oauthTokenAddress, "POST", form);
    if (answer.empty()) return {false, "授权服务器没有应答，请稍后再试"};
    const std::optional<JsonValue> json = parseJson(answer);
    if (!json || !json->isObject()) return {false, "授权服务器的应答无法识别"};
    const std::string error = (*json)["error"].text();
    if (!error.empty()) {
        const std::string description = validGbk(utf8ToGbk((*json)["error_description"].text()));
        return {false,
                "授权失败：" + validGbk(utf8ToGbk(error)) + (description.empty() ? "" : "，" + description)};
    }
    ShopToken fresh;
    fresh.appKey = app.appKey;
    fresh.accessToken = (*json)["access_token"].text();
    fresh.refreshToken = (*json)["refresh_token"].text();
    if (fresh.accessToken.empty()) return {false, "授权服务器的应答中没有令牌"};
    const std::int64_t at = now();
    fresh.expiresAt = at + toSeconds((*json)["expires_in"].text());
    const std::int64_t refreshFor = toSeconds((*json)["re_expires_in"].text());
    fresh.refreshExpiresAt = refreshFor > 0 ? at + refreshFor : 0;
    // The nick arrives percent-encoded UTF-8 on some answers and plain on others.
    const std::string nick = percentDecode((*json)["taobao_user_nick"].text());
    fresh.nick = nick.empty() ? knownNick : validGbk(utf8ToGbk(nick));
    std::lock_guard lock(mutex);
    if (!saveShopToken(home, fresh)) return {false, "店铺授权无法保存到程序目录"};
    return {true, "店铺已授权：" + fresh.nick};
}

bool ShopAuthorization::forget() {
    std::lock_guard lock(mutex);
    return forgetShopToken(home);
}

std::optional<ShopToken> ShopAuthorization::token() const {
    std::lock_guard lock(mutex);
    std::optional<ShopToken> kept = loadShopToken(home);
    if (!kept || kept->appKey != app.appKey) return std::nullopt;
    return kept;
}

bool ShopAuthorization::authorized() const {
    return token().has_value();
}

std::string ShopAuthorization::nick() const {
    const std::optional<ShopToken> kept = token();
    return kept ? kept->nick : std::string();
}

std::string ShopAuthorization::validAccessToken() {
    std::optional<ShopToken> kept = token();
    if (!kept) return {};
    if (kept->expiresAt > now() + kExpiryMarginSeconds) return kept->accessToken;
    if (!refresh().ok) return {};
    kept = token();
    return kept ? kept->accessToken : std::string();
}

}  // namespace kopirel
