#pragma once
// The system's MD5 text digest: request signatures, relay hashes and picture names.

#include <string>
#include <string_view>

namespace kopirel {

// MD5 of the text's bytes as 32 lower-case hexadecimal digits. With shortForm, the middle
// half: the 16 digits from the 9th to the 24th. Each call uses its own digest context, so
// any number of threads may call it at once. Empty only if the digest itself fails.
std::string md5Hex(std::string_view text, bool shortForm = false);

}  // namespace kopirel
