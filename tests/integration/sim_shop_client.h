#pragma once
// A client of the loopback marketplace's seller shop for the integration suites, written from the
// platform's documented behaviour (independently of the simulator's code): login, the
// authorization-code flow, signed calls (urlencoded, or multipart with pictures) and refreshes,
// and the simulator's counters.

#include <httplib.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "support/simulator_process.h"

namespace kopirel::test::simshop {

inline const char* kKey = "12345678";
inline const char* kSecret = "0123456789abcdef0123456789abcdef";

inline std::string md5(const std::string& text, bool upper) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

// The platform's clock: GMT+8 wall time, from the UTC clock whatever the local zone.
inline std::string gmt8Stamp(long offsetSeconds = 0) {
    std::time_t at = std::time(nullptr) + 8 * 3600 + offsetSeconds;
    std::tm parts{};
    gmtime_r(&at, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &parts);
    return stamp;
}

inline std::string between(const std::string& text, const std::string& left, const std::string& right) {
    size_t start = text.find(left);
    if (start == std::string::npos) return {};
    start += left.size();
    size_t end = text.find(right, start);
    return end == std::string::npos ? std::string() : text.substr(start, end - start);
}

inline std::string percentEncode(const std::string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

inline std::string jsonString(const std::string& json, const std::string& name) {
    return between(json, "\"" + name + "\":\"", "\"");
}

using Params = std::vector<std::pair<std::string, std::string>>;

struct ShopFile {
    std::string name;
    std::string fileName;
    std::string bytes;
};

// A client of the seller's shop as the platform documents it: login, the authorization-code flow,
// signed calls (urlencoded, or multipart with pictures) and refreshes.
class ShopClient {
public:
    explicit ShopClient(const kopirel::test::SimulatorProcess& simulator) : sim(simulator) {}

    bool authorize(const std::string& user) {
        auto login = sim.client().Post("/login.htm", "username=" + user + "&password=pw",
                                       "application/x-www-form-urlencoded");
        if (!login) return false;
        std::string cookie = login->get_header_value("Set-Cookie");
        cookie = cookie.substr(0, cookie.find(';'));
        auto code = sim.client().Get(("/oauth/authorize?response_type=code&client_id=" + std::string(kKey) +
                                      "&redirect_uri=" + kRedirect)
                                         .c_str(),
                                     {{"Cookie", cookie}});
        if (!code || code->status != 302) return false;
        const std::string location = code->get_header_value("Location");
        auto token =
            postToken("grant_type=authorization_code&code=" + location.substr(location.find("code=") + 5) +
                      "&redirect_uri=" + percentEncode(kRedirect));
        return token && takeToken(token->body);
    }

    httplib::Result postToken(const std::string& form) const {
        return sim.client().Post("/oauth/token",
                                 form + "&client_id=" + kKey + "&client_secret=" + std::string(kSecret),
                                 "application/x-www-form-urlencoded");
    }

    bool refresh() {
        auto answer = postToken("grant_type=refresh_token&refresh_token=" + refreshToken);
        return answer && answer->status == 200 && takeToken(answer->body);
    }

    // The signed text parameters of a call, timestamp `offsetSeconds` away from the platform's clock.
    Params signedParams(const std::string& method, Params params, long offsetSeconds = 0) const {
        params.insert(params.end(), {{"method", method},
                                     {"app_key", kKey},
                                     {"session", accessToken},
                                     {"timestamp", gmt8Stamp(offsetSeconds)},
                                     {"format", "json"},
                                     {"v", "2.0"},
                                     {"sign_method", "md5"}});
        Params sorted = params;
        std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.first < b.first; });
        std::string source = kSecret;
        for (const auto& [name, value] : sorted) source += name + value;
        params.emplace_back("sign", md5(source + kSecret, true));
        return params;
    }

    // The same, as an urlencoded form body.
    std::string signedForm(const std::string& method, Params params, long offsetSeconds = 0) const {
        std::string body;
        for (const auto& [name, value] : signedParams(method, std::move(params), offsetSeconds))
            body += (body.empty() ? "" : "&") + name + "=" + percentEncode(value);
        return body;
    }

    httplib::Result call(const std::string& method, Params params, const std::vector<ShopFile>& files = {},
                         long offsetSeconds = 0) const {
        if (files.empty()) {
            return sim.client().Post("/router/rest", signedForm(method, std::move(params), offsetSeconds),
                                     "application/x-www-form-urlencoded");
        }
        httplib::MultipartFormDataItems items;
        for (const auto& [name, value] : signedParams(method, std::move(params), offsetSeconds))
            items.push_back({name, value, "", ""});
        for (const ShopFile& file : files)
            items.push_back({file.name, file.bytes, file.fileName, "image/jpeg"});
        return sim.client().Post("/router/rest", items);
    }

    static constexpr const char* kRedirect = "http://127.0.0.1:9/callback";
    std::string accessToken;
    std::string refreshToken;

private:
    bool takeToken(const std::string& body) {
        accessToken = jsonString(body, "access_token");
        refreshToken = jsonString(body, "refresh_token");
        return !accessToken.empty();
    }
    const kopirel::test::SimulatorProcess& sim;
};

inline std::string shopCredential() {
    return std::string(kKey) + ":" + kSecret;
}

}  // namespace kopirel::test::simshop
