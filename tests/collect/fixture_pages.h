#pragma once
// Fixture pages of tests/data/collect: kept as UTF-8 for reading, served as the GBK pages the
// marketplace sends.

#include <string>

#include "text/gbk.h"
#include "text/native_path.h"

namespace kopirel::testing {

inline std::string fixturePage(const std::string& name) {
    std::string utf8;
    if (!readFileWhole(std::filesystem::path(KOPIREL_TEST_DATA) / "collect" / name, utf8)) return {};
    return utf8ToGbk(utf8);
}

}  // namespace kopirel::testing
