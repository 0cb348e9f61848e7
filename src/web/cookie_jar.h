#pragma once
// The cookie store shared by every request of the engine that carries no cookies of its own.
// The browser bridge copies cookies in both directions through these operations. Thread-safe.

#include <cstdint>
#include <string>
#include <vector>

namespace kopirel {

struct StoredCookie {
    std::string domain{};            // "shop.example.com", without a leading "."
    bool includeSubdomains = false;  // false: a host-only cookie, sent to `domain` alone
    std::string path = "/";
    bool secure = false;  // https only
    bool httpOnly = false;
    std::int64_t expires = 0;  // seconds since 1970-01-01 UTC; 0 for a session cookie
    std::string name{};
    std::string value{};

    bool operator==(const StoredCookie&) const = default;
};

// Adds the cookie, replacing one with the same name, domain and path. An expiry in the past
// removes it. False when the store refused it (no domain or name, or a blank or control byte
// that would break the stored line).
bool addSharedCookie(const StoredCookie& cookie);
// Every cookie the store holds now, expired ones left out.
std::vector<StoredCookie> sharedCookies();
// Empties the store.
void clearSharedCookies();

}  // namespace kopirel
