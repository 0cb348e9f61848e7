#pragma once
// The open-platform credentials the suites hand to the program and to the marketplace it talks
// to, and the options/credentials.ini text that lists them.

#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>

namespace kopirel::test {

struct TestCredential {
    std::string_view appKey;
    std::string_view appSecret;
};

// For the in-process marketplace (support/fake_marketplace.h). Keys that end in neither "99" nor
// "88" go to the gateway.
inline constexpr TestCredential kMarketCredentials[] = {
    {"10000001", "secret-one-0123456789abcdef012345"},
    {"10000002", "secret-two-0123456789abcdef012345"},
    {"10000003", "secret-three-123456789abcdef01234"},
};

// For the simulator process (tools/marketplace-sim --credentials), which reads the same file as
// the program.
inline constexpr TestCredential kSimulatorCredentials[] = {
    {"20150616", "d3m0s3cr3t0000000000000000000001"},
    {"20150617", "d3m0s3cr3t0000000000000000000002"},
    {"20150618", "d3m0s3cr3t0000000000000000000003"},
};

// "[credentials]" and one "key=secret" line for each of the first `count` credentials, every line
// ending in `lineEnd`.
inline std::string credentialsIni(std::span<const TestCredential> credentials,
                                  std::size_t count = std::numeric_limits<std::size_t>::max(),
                                  std::string_view lineEnd = "\n") {
    std::string text = "[credentials]" + std::string(lineEnd);
    for (const TestCredential& credential : credentials) {
        if (count-- == 0) break;
        text +=
            std::string(credential.appKey) + "=" + std::string(credential.appSecret) + std::string(lineEnd);
    }
    return text;
}

}  // namespace kopirel::test
