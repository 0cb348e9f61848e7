/*
 * Hashes the text through OpenSSL's EVP digest calls and spells the result in hexadecimal; a
 * failure at any step, including creating the context, gives an empty string.
 */
#include "download/md5.h"

#include <openssl/evp.h>

#include <memory>

namespace kopirel {

std::string md5Hex(std::string_view text, bool shortForm) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), text.data(), text.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &digestLength) != 1) {
        return {};
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digestLength * 2);
    for (unsigned int i = 0; i < digestLength; ++i) {
        hex.push_back(kDigits[digest[i] >> 4]);
        hex.push_back(kDigits[digest[i] & 0x0F]);
    }
    // Each byte gives two digits, so the short form covers bytes 4 to 11 of the sixteen.
    return shortForm ? hex.substr(8, 16) : hex;
}

}  // namespace kopirel
