#include "core/credentials.h"

#include "core/ini_file.h"
#include "text/gbk.h"

namespace kopirel {

namespace {

// Printable ASCII without blanks: what a key or a secret may hold.
bool isCredentialText(std::string_view text) {
    if (text.empty()) return false;
    for (const unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7F) return false;
    }
    return true;
}

}  // namespace

CredentialList loadCredentials(const std::filesystem::path& credentialsFile) {
    CredentialList list;
    std::string bytes;
    if (!readOptionsFile(credentialsFile, bytes)) return list;
    bool inSection = false;
    for (std::string& raw : gbkSplit(bytes, "\n")) {
        const std::string line = trimBlanks(raw);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            inSection = close != std::string::npos &&
                        equalsIgnoreAsciiCase(trimBlanks(std::string_view(line).substr(1, close - 1)),
                                              kCredentialsSection);
            continue;
        }
        if (!inSection) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        AppCredential credential{trimBlanks(std::string_view(line).substr(0, equals)),
                                 trimBlanks(std::string_view(line).substr(equals + 1))};
        if (!isCredentialText(credential.appKey) || !isCredentialText(credential.appSecret)) continue;
        list.add(std::move(credential));
    }
    return list;
}

}  // namespace kopirel
