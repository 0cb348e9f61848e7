#pragma once
// Fixture pages of tests/data/collect: kept as UTF-8 for reading, served as the GBK pages the
// marketplace sends.

#include <string>
#include <string_view>

#include "text/gbk.h"
#include "text/native_path.h"

namespace kopirel::testing {

// A u8"..." literal as the UTF-8 bytes a browser hands over.
inline std::string utf8Text(std::u8string_view text) {
    return std::string(text.begin(), text.end());
}

// The fixture as stored (UTF-8), as a browser hands a document over.
inline std::string fixtureUtf8(const std::string& name) {
    std::string utf8;
    if (!readFileWhole(std::filesystem::path(KOPIREL_TEST_DATA) / "collect" / name, utf8)) return {};
    return utf8;
}

// The fixture as the GBK page the engine works on.
inline std::string fixturePage(const std::string& name) {
    return utf8ToGbk(fixtureUtf8(name));
}

}  // namespace kopirel::testing
