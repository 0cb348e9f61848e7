#include "core/address_settings.h"

#include "core/ini_file.h"
#include "core/program_home.h"
#include "text/native_path.h"

namespace kopirel {

AddressSettings loadAddressSettings(const std::filesystem::path& addressesFile) {
    AddressSettings settings;
    // Every key comes from one read of the file.
    const IniSnapshot ini(addressesFile);
    const struct {
        const char* key;
        std::string AddressSettings::*field;
    } fields[] = {
        {"itemPageHost", &AddressSettings::itemPageHost},
        {"tmallItemPageHost", &AddressSettings::tmallItemPageHost},
        {"tmallItemPagePrefix", &AddressSettings::tmallItemPagePrefix},
        {"securityPageAddress", &AddressSettings::securityPageAddress},
        {"loginPageAddress", &AddressSettings::loginPageAddress},
        {"openPlatformGateway", &AddressSettings::openPlatformGateway},
        {"relayEndpoint99", &AddressSettings::relayEndpoint99},
        {"relayEndpoint88", &AddressSettings::relayEndpoint88},
        {"startPageAddress", &AddressSettings::startPageAddress},
        {"helpPageAddress", &AddressSettings::helpPageAddress},
        {"failureHelpAddress", &AddressSettings::failureHelpAddress},
        {"oauthAuthorizeAddress", &AddressSettings::oauthAuthorizeAddress},
        {"oauthTokenAddress", &AddressSettings::oauthTokenAddress},
        {"oauthRedirectAddress", &AddressSettings::oauthRedirectAddress},
    };
    for (const auto& f : fields) {
        std::string value = ini.read(kAddressesSection, f.key);
        if (!value.empty()) settings.*(f.field) = std::move(value);
    }
    return settings;
}

void useBuiltInPages(AddressSettings& addresses, const std::filesystem::path& home) {
    const std::filesystem::path pages = builtInPagesFolder(home);
    const std::pair<std::string*, const char*> builtIn[] = {{&addresses.startPageAddress, "start.html"},
                                                            {&addresses.helpPageAddress, "help.html"},
                                                            {&addresses.failureHelpAddress, "failure.html"}};
    for (const auto& [address, file] : builtIn) {
        if (address->empty()) *address = gbkPathText(pages / file);
    }
}

}  // namespace kopirel
