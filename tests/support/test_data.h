#pragma once
// The files of tests/data, read whole (KOPIREL_TEST_DATA names the folder; kopirel_test sets it).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "text/native_path.h"

namespace kopirel::test {

// The bytes of tests/data/<relativePath>; a file that cannot be read fails the test.
inline std::string readTestData(const std::string& relativePath) {
    std::string bytes;
    EXPECT_TRUE(readFileWhole(std::filesystem::path(KOPIREL_TEST_DATA) / relativePath, bytes))
        << relativePath;
    return bytes;
}

}  // namespace kopirel::test
