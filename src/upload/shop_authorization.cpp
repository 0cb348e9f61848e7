#include "upload/shop_authorization.h"

#include <charconv>
#include <chrono>
#include <vector>

#include "core/program_home.h"
#include "text/gbk.h"
#include "text/native_path.h"
#include "upload/form_encoding.h"
#include "upload/json_value.h"
#include "web/web_request.h"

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
    return randomHex(16);
}

std::filesystem::path pendingStatePath(const std::filesystem::path& home) {
    return optionsFolder(home) / "shop-authorize.ini";
}

// The latest authorize address's state, its redirect address and the app key it was made for.
struct PendingState {
    std::string state;
    std::string redirectUri;
    std::string appKey;
};

// One value per line.
void keepPendingState(const std::filesystem::path& home, const PendingState& pending) {
    std::error_code error;
    std::filesystem::create_directories(optionsFolder(home), error);
    writeFileWhole(pendingStatePath(home),
                   pending.state + "\n" + pending.redirectUri + "\n" + pending.appKey + "\n", 0600);
}

PendingState keptPendingState(const std::filesystem::path& home) {
    std::string bytes;
    if (!readFileWhole(pendingStatePath(home), bytes)) return {};
    std::vector<std::string> lines = gbkSplit(bytes, "\n");
    for (std::string& line : lines) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    if (lines.size() < 2) return {};
    return {lines[0], lines[1], lines.size() > 2 ? lines[2] : std::string()};
}

}  // namespace

std::optional<AppCredential> shopCredential(const CredentialList& credentials, std::string_view appKey,
                                            std::string* message) {
    for (std::size_t i = 1; i <= credentials.count(); ++i) {
        if (appKey.empty() || credentials.at(i).appKey == appKey) return credentials.at(i);
    }
    if (message) {
        *message = appKey.empty()
                       ? "没有可用于上传的开放平台应用（credentials.ini）"
                       : "设置中选择的上传应用 " + std::string(appKey) +
                             " 已不在 credentials.ini 中。请在设置页重新选择上传应用并重新授权店铺，"
                             "或把这个应用加回 credentials.ini";
    }
    return std::nullopt;
}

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
    keepPendingState(home, {pendingState, pendingRedirectUri, app.appKey});
    const char separator = addresses.oauthAuthorizeAddress.find('?') == std::string::npos ? '?' : '&';
    return addresses.oauthAuthorizeAddress + separator +
           urlEncodedForm({{"response_type", "code"},
                           {"client_id", app.appKey},
                           {"redirect_uri", std::string(redirectUri)},
                           {"state", state},
                           {"view", "web"}});
}

AuthorizationResult ShopAuthorization::acceptRedirect(std::string_view redirectedAddress) {
    PendingState pending;
    {
        std::lock_guard lock(mutex);
        pending = {std::exchange(pendingState, {}), std::exchange(pendingRedirectUri, {}), app.appKey};
        if (pending.state.empty()) pending = keptPendingState(home);
        std::error_code error;
        std::filesystem::remove(pendingStatePath(home), error);
    }
    const std::string& state = pending.state;
    const std::string& redirectUri = pending.redirectUri;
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
    // The code is good only with the app it was asked for, which the settings may have changed since.
    if (!pending.appKey.empty() && pending.appKey != app.appKey) {
        return {false, "授权未完成：授权期间设置的上传应用已更改，请重新授权"};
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

bool isRedirectTo(std::string_view redirectUri, std::string_view address) {
    if (redirectUri.empty()) return false;
    if (!address.starts_with(redirectUri)) return false;
    // The address itself, or it followed by its query or a further query parameter.
    const std::string_view rest = address.substr(redirectUri.size());
    return rest.empty() || rest.front() == '?' || rest.front() == '&' || rest.front() == '#';
}

bool ShopAuthorization::isRedirect(std::string_view address) const {
    std::string redirectUri;
    {
        std::lock_guard lock(mutex);
        redirectUri = pendingRedirectUri;
    }
    return isRedirectTo(redirectUri, address);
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
    // The form holds the app's secret: a redirect would carry it to whatever address the answer
    // names, so none is followed. Asking for a token creates nothing the seller keeps, so the
    // transport may send it again on a fresh connection.
    WebRequest request;
    request.url = addresses.oauthTokenAddress;
    request.method = "POST";
    request.body = form;
    request.followRedirects = false;
    const WebResponse answer = fetch(request);
    if (answer.error == WebError::Redirect) {
        return {false,
                "授权服务器要求把授权请求转到其他地址，为保护应用密钥已拒绝：请检查地址设置中的令牌地址"};
    }
    if (answer.error != WebError::None) {
        return {false, "授权服务器没有应答（" + describeWebError(answer.error) + "），请稍后再试"};
    }
    if (answer.body.empty()) return {false, "授权服务器没有应答，请稍后再试"};
    const std::optional<JsonValue> json = parseJson(answer.body);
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

std::optional<ShopToken> ShopAuthorization::loadKept(OptionsFileState* file, std::string* notice) const {
    std::string found;
    std::optional<ShopToken> kept = loadShopToken(home, &found, file);
    if (!found.empty()) tokenFileNotice = found;
    if (notice) *notice = std::move(found);
    return kept;
}

std::string ShopAuthorization::takeTokenFileNotice() {
    std::lock_guard lock(mutex);
    return std::exchange(tokenFileNotice, {});
}

std::optional<ShopToken> ShopAuthorization::token() const {
    std::lock_guard lock(mutex);
    std::optional<ShopToken> kept = loadKept();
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

std::string ShopAuthorization::notAuthorizedReason() const {
    std::optional<ShopToken> kept;
    OptionsFileState file = OptionsFileState::Missing;
    std::string notice;
    {
        std::lock_guard lock(mutex);
        kept = loadKept(&file, &notice);
    }
    if (file == OptionsFileState::Unreadable) return notice + "。请让它可由本人读写，或删除它后重新授权店铺";
    if (kept && kept->appKey != app.appKey) {
        return "店铺是用应用 " + kept->appKey + " 授权的，现在设置的上传应用是 " + app.appKey +
               "：授权只对取得它的应用有效，请重新授权店铺";
    }
    return "店铺尚未授权或授权已过期，请先授权店铺";
}

bool ShopAuthorization::endsWithin(const ShopToken& kept, std::int64_t seconds) const {
    return kept.expiresAt <= now() + seconds;
}

bool ShopAuthorization::endsWithin(std::int64_t seconds) const {
    const std::optional<ShopToken> kept = token();
    return kept && endsWithin(*kept, seconds);
}

std::string ShopAuthorization::validAccessToken() {
    std::optional<ShopToken> kept = token();
    if (!kept) return {};
    if (!endsWithin(*kept, kExpiryMarginSeconds)) return kept->accessToken;
    if (!refresh().ok) return {};
    kept = token();
    return kept ? kept->accessToken : std::string();
}

}  // namespace kopirel
