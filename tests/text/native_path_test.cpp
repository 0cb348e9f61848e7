#include "text/native_path.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "text/gbk.h"

namespace kopirel {
namespace {

namespace fs = std::filesystem;

TEST(NativePath, multiByteGbkNamesBecomeUtf8FileNames) {
    const fs::path dir = fs::temp_directory_path() / ("kopirel-path-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string gbkName = gbkPathText(dir) + "/Zeltra生成数据包.csv";
    const fs::path native = nativePath(gbkName);
    EXPECT_EQ(native.filename().string(), reinterpret_cast<const char*>(u8"Zeltra生成数据包.csv"));

    ASSERT_TRUE(writeFileWhole(native, "宝贝\r\n"));
    std::string back;
    ASSERT_TRUE(readFileWhole(native, back));
    EXPECT_EQ(back, "宝贝\r\n");
    // Rewriting replaces the whole file and leaves no temporary file behind.
    ASSERT_TRUE(writeFileWhole(native, "x"));
    ASSERT_TRUE(readFileWhole(native, back));
    EXPECT_EQ(back, "x");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    EXPECT_FALSE(writeFileWhole(dir / "missing-folder" / "f", "x"));
    EXPECT_FALSE(readFileWhole(dir / "nothing-here", back));
    EXPECT_FALSE(readFileWhole(dir, back));  // a folder is not a file, and reading it must not throw
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kopirel
