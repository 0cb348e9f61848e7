#include "upload/form_encoding.h"

#include <openssl/rand.h>

#include <cstdio>
#include <string>
#include <vector>

namespace kopirel {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A part's name or file name inside the quotes of its Content-Disposition line: a quote, CR and
// LF are written %22, %0D and %0A as browsers do, so that no name ends the quotes or the line;
// a backslash is written %5C, so that a reader of quoted strings sees no escape in it.
std::string dispositionValue(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        switch (c) {
            case '"':
                out += "%22";
                break;
            case '\r':
                out += "%0D";
                break;
            case '\n':
                out += "%0A";
                break;
            case '\\':
                out += "%5C";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A content type that would break its header line is sent as plain bytes.
std::string partContentType(const std::string& contentType) {
    if (contentType.empty() || contentType.find_first_of("\r\n") != std::string::npos)
        return "application/octet-stream";
    return contentType;
}

}  // namespace

std::string percentEncode(std::string_view bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
            b == '.' || b == '_' || b == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
                   hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string queryValue(std::string_view address, std::string_view name, bool* found) {
    if (found) *found = false;
    const std::size_t question = address.find('?');
    const std::size_t hash = address.find('#');
    std::string_view parts[2];
    if (question != std::string_view::npos) {
        parts[0] = address.substr(question + 1, hash == std::string_view::npos || hash < question
                                                    ? std::string_view::npos
                                                    : hash - question - 1);
    }
    if (hash != std::string_view::npos) parts[1] = address.substr(hash + 1);
    for (std::string_view query : parts) {
        while (!query.empty()) {
            const std::size_t amp = query.find('&');
            const std::string_view pair = query.substr(0, amp);
            query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
            const std::size_t equals = pair.find('=');
            if (percentDecode(pair.substr(0, equals)) != name) continue;
            if (found) *found = true;
            return equals == std::string_view::npos ? std::string() : percentDecode(pair.substr(equals + 1));
        }
    }
    return {};
}

std::string urlEncodedForm(const std::vector<FormField>& fields) {
    std::string out;
    for (const FormField& field : fields) {
        if (!out.empty()) out += '&';
        out += percentEncode(field.name);
        out += '=';
        out += percentEncode(field.value);
    }
    return out;
}

std::string multipartBody(const std::vector<FormField>& fields, const std::vector<FormFile>& files,
                          std::string_view boundary) {
    std::string out;
    for (const FormField& field : fields) {
        out += "--";
        out += boundary;
        out += "\r\nContent-Disposition: form-data; name=\"" + dispositionValue(field.name) + "\"\r\n";
        out += "Content-Type: text/plain; charset=UTF-8\r\n\r\n";
        out += field.value;
        out += "\r\n";
    }
    for (const FormFile& file : files) {
        out += "--";
        out += boundary;
        out += "\r\nContent-Disposition: form-data; name=\"" + dispositionValue(file.name) +
               "\"; filename=\"" + dispositionValue(file.fileName) + "\"\r\n";
        out += "Content-Type: " + partContentType(file.contentType) + "\r\n\r\n";
        out += file.bytes;
        out += "\r\n";
    }
    out += "--";
    out += boundary;
    out += "--\r\n";
    return out;
}

std::string randomHex(std::size_t count) {
    std::vector<unsigned char> random(count);
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) return {};
    std::string hex;
    char digits[3];
    for (unsigned char b : random) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        hex += digits;
    }
    return hex;
}

std::string multipartBoundary(const std::vector<FormField>& fields, const std::vector<FormFile>& files) {
    for (unsigned attempt = 0;; ++attempt) {
        std::string random = randomHex(12);
        // Without random bytes a counter still makes each attempt a new boundary.
        if (random.empty()) random = std::to_string(attempt);
        std::string boundary = "----KopirelBoundary" + random;
        bool clash = false;
        for (const FormField& field : fields)
            clash = clash || field.value.find(boundary) != std::string::npos;
        for (const FormFile& file : files) clash = clash || file.bytes.find(boundary) != std::string::npos;
        if (!clash) return boundary;
    }
}

}  // namespace kopirel
