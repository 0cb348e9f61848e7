#pragma once
// The addresses of the outside parties, from options/addresses.ini in the program's home:
//
//   [addresses]
//   itemPageHost=item.taobao.com
//   openPlatformGateway=http://gw.api.taobao.com/router/rest?
//   ...
//
// Key names are the field names below (ASCII case ignored). A missing file, key or an empty value
// keeps the built-in default for the real marketplace; tests and the demo point them at loopback.

#include <filesystem>
#include <string>

namespace kopirel {

struct AddressSettings {
    std::string itemPageHost = "item.taobao.com";
    std::string tmallItemPageHost = "detail.tmall.com";
    // "http://" + the Tmall item-detail host + "/item.htm?id="
    std::string tmallItemPagePrefix = "http://detail.tmall.com/item.htm?id=";
    // A page whose address contains this is the marketplace's lock page.
    std::string securityPageAddress = "sec.taobao.com";
    std::string loginPageAddress = "https://login.taobao.com/member/login.jhtml";
    // Ends in "?": the query follows directly.
    std::string openPlatformGateway = "http://gw.api.taobao.com/router/rest?";
    // Base addresses of the two item-details relays (the path is appended by the request builder).
    // No relay is built in: with an empty base, a relay request fails like an unreachable server.
    std::string relayEndpoint99;
    std::string relayEndpoint88;
    // The start, help and failure-help pages: empty means the pages that ship with the program
    // (useBuiltInPages), so they work offline; a value in the file points elsewhere.
    std::string startPageAddress;
    std::string helpPageAddress;
    std::string failureHelpAddress;
    // The open platform's OAuth 2 endpoints for authorising the seller's own shop: the page the
    // seller logs in on (the query follows after "?") and the code and refresh-token exchange.
    std::string oauthAuthorizeAddress = "https://oauth.taobao.com/authorize";
    std::string oauthTokenAddress = "https://oauth.taobao.com/token";
    // The redirect_uri registered with the seller's app: the login page sends the seller there
    // with the code. The window catches the navigation to it and the console reads the address
    // back, so nothing needs to answer at it.
    std::string oauthRedirectAddress = "http://127.0.0.1:18211/kopirel/authorized";

    bool operator==(const AddressSettings&) const = default;
};

// The section and key names of the file.
inline constexpr const char* kAddressesSection = "addresses";

// Loads the file over the built-in defaults; never fails (garbage lines are ignored).
AddressSettings loadAddressSettings(const std::filesystem::path& addressesFile);

// Gives every page address the file left empty the path of the page that ships with the program:
// start.html, help.html and failure.html in builtInPagesFolder(home).
void useBuiltInPages(AddressSettings& addresses, const std::filesystem::path& home);

}  // namespace kopirel
