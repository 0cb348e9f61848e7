#include "core/credentials.h"

#include "core/ini_file.h"
#include "text/gbk.h"
#include "text/native_path.h"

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

// Whether `line` (trimmed, starting with "[") is the header of the credentials section.
bool isCredentialsHeader(std::string_view line) {
    const std::size_t close = line.find(']');
    return close != std::string_view::npos &&
           equalsIgnoreAsciiCase(trimBlanks(line.substr(1, close - 1)), kCredentialsSection);
}

// Whether a line appended to `bytes` falls inside the credentials section: its last section
// header is that one.
bool endsInCredentialsSection(std::string_view bytes) {
    bool inSection = false;
    for (std::string& raw : gbkSplit(bytes, "\n")) {
        const std::string line = trimBlanks(raw);
        if (!line.empty() && line.front() == '[') inSection = isCredentialsHeader(line);
    }
    return inSection;
}

// The usable credentials of INI text; lines before any section header count as inside the
// credentials section when `startInSection` (a seller's pasted lines).
CredentialList parseCredentials(std::string_view bytes, bool startInSection) {
    CredentialList list;
    bool inSection = startInSection;
    for (std::string& raw : gbkSplit(bytes, "\n")) {
        const std::string line = trimBlanks(raw);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            inSection = isCredentialsHeader(line);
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

}  // namespace

CredentialList loadCredentials(const std::filesystem::path& credentialsFile) {
    std::string bytes;
    if (!readOptionsFile(credentialsFile, bytes)) return {};
    return parseCredentials(bytes, false);
}

CredentialList parseCredentialLines(std::string_view text) {
    return parseCredentials(text, true);
}

std::optional<CredentialList> addCredentials(const std::filesystem::path& credentialsFile,
                                             const CredentialList& added) {
    std::string text;
    if (readOptionsFileState(credentialsFile, text) == OptionsFileState::Unreadable) return std::nullopt;
    if (!text.empty() && text.back() != '\n') text += '\n';
    // The lines go at the end, inside a [credentials] section: the one the file ends in (the
    // template the first start writes ends in its header), else one of their own. Every
    // [credentials] section counts, so whatever the file held before stays as it was.
    if (!endsInCredentialsSection(text)) text += "[credentials]\n";
    for (std::size_t i = 1; i <= added.count(); ++i) {
        const AppCredential& credential = added.at(i);
        text += credential.appKey + "=" + credential.appSecret + "\n";
    }
    if (!writeFileWhole(credentialsFile, text, 0600)) return std::nullopt;
    return parseCredentials(text, false);
}

}  // namespace kopirel
