#pragma once
// Authorising the seller's own shop with the open platform's OAuth 2 authorization-code flow:
// the authorize address with a random state, the redirect read back (state checked), the code
// exchanged for a token at the token address, the token refreshed with its refresh token, and
// forgotten. The token is kept by shop_token.h; no text this class returns ever holds it.
// Methods may be called from any thread (the upload's workers refresh through it).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/address_settings.h"
#include "core/model.h"
#include "upload/shop_token.h"

namespace kopirel {

// The outcome of a step; message is Chinese (GBK) for the seller and never holds a secret.
struct AuthorizationResult {
    bool ok = false;
    std::string message;
};

// The credential the shop is authorised and uploaded with: the one of `credentials` whose app key is
// `appKey`, the first one for "". Without one, nullopt and the reason (GBK) in *message: a key
// that is no longer in credentials.ini is named and never replaced by another app's, since the
// items would then go to whatever shop that app is authorised for.
std::optional<AppCredential> shopCredential(const CredentialList& credentials, std::string_view appKey,
                                            std::string* message = nullptr);

// Whether `address` is the redirect address `redirectUri` itself, or it with a query or fragment.
bool isRedirectTo(std::string_view redirectUri, std::string_view address);

class ShopAuthorization {
public:
    // Seconds since 1970 (UTC); tests pass a fixed clock.
    using Clock = std::function<std::int64_t()>;

    ShopAuthorization(std::filesystem::path programHome, AddressSettings addressSettings,
                      AppCredential credential, Clock nowClock = {});

    // The login page's address for `redirectUri`:
    // oauthAuthorizeAddress?response_type=code&client_id=APPKEY&redirect_uri=...&state=RANDOM&view=web.
    // Each call makes a new state (16 random bytes from OpenSSL, hexadecimal); only the latest
    // one is accepted. "" when the app key is empty or no random bytes could be had. The state
    // and the redirect address are also kept in the home (options/shop-authorize.ini, 0600), so
    // the redirect may come back to another process of the same home (the console's
    // `authorize --redirect`).
    std::string authorizeAddress(std::string_view redirectUri);

    // Whether `address` is a redirect to the redirect address of the latest authorize address
    // (the window closes the login page on it).
    bool isRedirect(std::string_view address) const;

    // Reads the address the login page redirected to: an "error" answer, a missing code or a
    // state that is not the latest one fail; else the code is exchanged at oauthTokenAddress and
    // the token kept. The state is used up either way.
    AuthorizationResult acceptRedirect(std::string_view redirectedAddress);

    // Exchanges the kept refresh token for a new access token and keeps it.
    AuthorizationResult refresh();

    // Removes the kept token; true when none is left.
    bool forget();

    // Whether a token for this app key is kept (expired or not: an expired one may refresh).
    bool authorized() const;
    // The seller's nick of the kept token (GBK), "" when none.
    std::string nick() const;
    // The kept token of this app key, or nullopt.
    std::optional<ShopToken> token() const;
    // The kept token's access token when it is still valid for a minute, else after one refresh;
    // "" when neither gives one.
    std::string validAccessToken();
    // Whether the kept token of this app key ends within `seconds` from now (on this object's
    // clock); false when none is kept. validAccessToken refreshes one that ends within a minute.
    bool endsWithin(std::int64_t seconds) const;
    // Why no token of this app key can be used (GBK, for the seller): none kept, the kept one
    // was granted to another app key (the upload's app was changed in the settings since), or
    // the token file cannot be read (it is named).
    std::string notAuthorizedReason() const;
    // The latest message about the token file (GBK, for the log): that it was tightened to 0600
    // or cannot be read; "" when there was none since the last call.
    std::string takeTokenFileNotice();

    const AppCredential& credential() const { return app; }

private:
    AuthorizationResult exchange(const std::string& form, const std::string& knownNick);
    std::int64_t now() const;
    bool endsWithin(const ShopToken& kept, std::int64_t seconds) const;
    // loadShopToken, keeping its notice for takeTokenFileNotice; the caller holds the mutex.
    std::optional<ShopToken> loadKept(OptionsFileState* file = nullptr, std::string* notice = nullptr) const;

    std::filesystem::path home;
    AddressSettings addresses;
    AppCredential app;
    Clock clock;
    mutable std::mutex mutex;  // the pending state and the token file
    std::string pendingState;
    std::string pendingRedirectUri;
    mutable std::string tokenFileNotice;
};

}  // namespace kopirel
