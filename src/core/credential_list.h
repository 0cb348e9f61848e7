#pragma once
// The open-platform credentials in memory (core/credentials.h reads them from their file).

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace kopirel {

struct AppCredential {
    std::string appKey;     // usually 8 characters
    std::string appSecret;  // usually 32 characters; never logged, shown or written anywhere
};

// Ordered, filled once at start-up and read-only afterwards.
class CredentialList {
public:
    CredentialList() = default;
    explicit CredentialList(std::vector<AppCredential> entries) : entries(std::move(entries)) {}
    std::size_t count() const { return entries.size(); }
    // The entry at a 1-based position (the workers' rotation counts from 1).
    // Precondition: 1 <= position <= count().
    const AppCredential& at(std::size_t oneBasedPosition) const { return entries.at(oneBasedPosition - 1); }
    void add(AppCredential credential) { entries.push_back(std::move(credential)); }

private:
    std::vector<AppCredential> entries;
};

}  // namespace kopirel
