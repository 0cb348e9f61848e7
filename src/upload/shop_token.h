#pragma once
// The seller's shop authorisation: the access token the open platform issued for one app key,
// kept in the program's home as options/shop-token.ini with mode 0600. It is written whole (a
// temporary file created 0600, then a rename) and never appears in a log line, an error text, a
// command line, the environment or a package.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/ini_file.h"

namespace kopirel {

struct ShopToken {
    std::string appKey;
    std::string accessToken;
    std::string refreshToken;
    std::int64_t expiresAt = 0;         // seconds since 1970 (UTC) when the access token ends
    std::int64_t refreshExpiresAt = 0;  // when the refresh token ends; 0: unknown
    std::string nick;                   // the seller's nick, GBK

    bool operator==(const ShopToken&) const = default;
};

std::filesystem::path shopTokenPath(const std::filesystem::path& home);

// The kept token, or nullopt when there is none (or the file is unreadable or lacks the token).
// A file that others may read or write (a looser mode than 0600, as a copied home may bring) is
// first tightened to the owner's bits, as the credentials file is. *notice (when given) gets a
// message for the seller (GBK) when the file was tightened or cannot be read, else ""; *file
// what became of reading it (Missing: never authorised, or forgotten; Read: it may still lack a
// token; Unreadable: no token can be used).
std::optional<ShopToken> loadShopToken(const std::filesystem::path& home, std::string* notice = nullptr,
                                       OptionsFileState* file = nullptr);
// Writes the token file whole with mode 0600; false when it could not be written.
bool saveShopToken(const std::filesystem::path& home, const ShopToken& token);
// Removes the token file; true when no token file remains.
bool forgetShopToken(const std::filesystem::path& home);

}  // namespace kopirel
