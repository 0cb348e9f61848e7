#include "upload/shop_token.h"

#include <charconv>
#include <system_error>

#include "core/option_files.h"
#include "core/program_home.h"
#include "text/gbk.h"
#include "text/native_path.h"

namespace kopirel {
namespace {

std::int64_t toSeconds(std::string_view text) {
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// A value may not break the line it stands on.
bool fitsOnLine(std::string_view value) {
    return value.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace

std::filesystem::path shopTokenPath(const std::filesystem::path& home) {
    return optionsFolder(home) / "shop-token.ini";
}

std::optional<ShopToken> loadShopToken(const std::filesystem::path& home, std::string* notice,
                                       OptionsFileState* file) {
    const std::filesystem::path path = shopTokenPath(home);
    if (notice) notice->clear();
    if (tightenCredentialsFile(path) && notice)
        *notice = "店铺授权文件的权限过宽，已改为只有本人可读写：" + gbkPathText(path);
    std::string bytes;
    const OptionsFileState state = readOptionsFileState(path, bytes);
    if (file) *file = state;
    if (state == OptionsFileState::Missing) return std::nullopt;
    if (state == OptionsFileState::Unreadable) {
        if (notice) *notice = "店铺授权文件无法读取：" + gbkPathText(path);
        return std::nullopt;
    }
    ShopToken token;
    for (const std::string& rawLine : gbkSplit(bytes, "\n")) {
        std::string line = rawLine;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string name = line.substr(0, equals);
        std::string value = line.substr(equals + 1);
        if (name == "appKey")
            token.appKey = std::move(value);
        else if (name == "accessToken")
            token.accessToken = std::move(value);
        else if (name == "refreshToken")
            token.refreshToken = std::move(value);
        else if (name == "expiresAt")
            token.expiresAt = toSeconds(value);
        else if (name == "refreshExpiresAt")
            token.refreshExpiresAt = toSeconds(value);
        else if (name == "nick")
            token.nick = std::move(value);
    }
    if (token.accessToken.empty() || token.appKey.empty()) return std::nullopt;
    return token;
}

bool saveShopToken(const std::filesystem::path& home, const ShopToken& token) {
    for (const std::string* value : {&token.appKey, &token.accessToken, &token.refreshToken, &token.nick}) {
        if (!fitsOnLine(*value)) return false;
    }
    std::error_code error;
    std::filesystem::create_directories(optionsFolder(home), error);
    const std::string text =
        "; Kopirel: the authorisation of your own shop. Keep this file to yourself.\n"
        "[token]\n"
        "appKey=" +
        token.appKey + "\n" + "accessToken=" + token.accessToken + "\n" +
        "refreshToken=" + token.refreshToken + "\n" + "expiresAt=" + std::to_string(token.expiresAt) + "\n" +
        "refreshExpiresAt=" + std::to_string(token.refreshExpiresAt) + "\n" + "nick=" + token.nick + "\n";
    return writeFileWhole(shopTokenPath(home), text, 0600);
}

bool forgetShopToken(const std::filesystem::path& home) {
    std::error_code error;
    std::filesystem::remove(shopTokenPath(home), error);
    return !std::filesystem::exists(shopTokenPath(home), error);
}

}  // namespace kopirel
