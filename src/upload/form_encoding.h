#pragma once
// The encodings of the platform's requests: percent-encoded forms and queries, and the multipart
// form that carries a picture.

#include <string>
#include <string_view>
#include <vector>

namespace kopirel {

// RFC 3986 percent-encoding: letters, digits and "-._~" stay, every other byte becomes %XX.
std::string percentEncode(std::string_view bytes);
// "+" becomes a blank and %XX its byte; a malformed escape stays as it is.
std::string percentDecode(std::string_view text);
// The decoded value of `name` in the query of `address` (after "?", up to "#"; the fragment is
// read too, as some OAuth answers put their values there); *found says whether it was there.
std::string queryValue(std::string_view address, std::string_view name, bool* found = nullptr);

struct FormField {
    std::string name;
    std::string value;
};

// "a=1&b=2" with names and values percent-encoded.
std::string urlEncodedForm(const std::vector<FormField>& fields);

struct FormFile {
    std::string name;      // the parameter, e.g. "image"
    std::string fileName;  // sent as the part's filename
    std::string contentType;
    std::string bytes;
};

// A multipart/form-data body of the fields and files with `boundary` (the caller chooses one
// that the bytes do not hold; multipartBoundary does). In the names and file names a quote, CR,
// LF and backslash are written %22, %0D, %0A and %5C, so that none can end its header line or
// its quotes; a content type holding a line end is sent as application/octet-stream.
std::string multipartBody(const std::vector<FormField>& fields, const std::vector<FormFile>& files,
                          std::string_view boundary);
// `count` random bytes (OpenSSL) as lower-case hex; "" when no random bytes could be had.
std::string randomHex(std::size_t count);
// A random boundary that appears in none of the values and files.
std::string multipartBoundary(const std::vector<FormField>& fields, const std::vector<FormFile>& files);

}  // namespace kopirel
