// Feeds arbitrary bytes to the upload's package reader: readCsvRecords, parseUploadPackage (either
// layout, with or without a UTF-8 byte-order mark) and parseSkuField. Beyond crashes, leaks and
// hangs it checks that the records read back unchanged when written with every field quoted, and
// that the package's rows are numbered from 1 and only there when the package is readable.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "upload/upload_package.h"

namespace {

std::string quotedCsv(const std::vector<std::vector<std::string>>& records) {
    std::string out;
    for (const std::vector<std::string>& record : records) {
        for (std::size_t i = 0; i < record.size(); ++i) {
            if (i > 0) out += ',';
            out += '"';
            for (char c : record[i]) out += c == '"' ? std::string("\"\"") : std::string(1, c);
            out += '"';
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::vector<std::vector<std::string>> records = kopirel::readCsvRecords(input);
    for (const std::vector<std::string>& record : records) {
        if (record.empty()) std::abort();
    }
    if (kopirel::readCsvRecords(quotedCsv(records)) != records) std::abort();

    const kopirel::UploadPackage package = kopirel::parseUploadPackage(input, "/fuzz/package");
    if (!package.readable && !package.rows.empty()) std::abort();
    if (package.layout != kopirel::PackageLayout::V4x && package.layout != kopirel::PackageLayout::V5x)
        std::abort();
    for (std::size_t i = 0; i < package.rows.size(); ++i) {
        const kopirel::UploadRow& row = package.rows[i];
        if (row.rowNumber != static_cast<int>(i) + 1 || row.contentHash.size() != 32) std::abort();
        for (std::size_t p = 1; p < row.mainPictures.size(); ++p) {
            if (row.mainPictures[p - 1].position > row.mainPictures[p].position) std::abort();
        }
    }

    (void)kopirel::parseSkuField(input);
    return 0;
}
