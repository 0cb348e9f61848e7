#pragma once
// The open-platform credentials, from options/credentials.ini in the program's home:
//
//   ; one credential per line, appKey=appSecret, in the order the workers rotate through them
//   [credentials]
//   12345678=0123456789abcdef0123456789abcdef
//   23456799=...
//
// Only lines inside the section [credentials] (name compared ignoring ASCII case) count. Lines
// starting with ";" or "#" and blank lines are ignored. A line is malformed, and skipped, when it
// has no "=", or when the key or the secret is empty or holds anything but printable ASCII without
// blanks. Blanks around the key and the secret are removed. Keys may repeat (the order matters).
// The secret is never logged, shown or written by the program.

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/model.h"

namespace kopirel {

inline constexpr const char* kCredentialsSection = "credentials";
// Start-up refuses to continue with fewer usable credentials than this.
inline constexpr std::size_t kMinCredentials = 2;

// The usable credentials of the file, in file order; empty when the file is missing or unreadable.
CredentialList loadCredentials(const std::filesystem::path& credentialsFile);

// The usable credentials of lines a seller pasted, read like the file's section: lines before any
// section header count, and a pasted "[credentials]" header does no harm.
CredentialList parseCredentialLines(std::string_view text);

// Appends `added` to the credentials file, keeping what the file held: under its last section
// when that is [credentials], else under a [credentials] header of their own. The file is written
// whole with mode 0600. The file's usable credentials after
// the write, or nullopt when it could not be read or written (an unreadable file is never
// written over).
std::optional<CredentialList> addCredentials(const std::filesystem::path& credentialsFile,
                                             const CredentialList& added);

}  // namespace kopirel
