#include "text/native_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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

// Names GBK cannot hold keep every character through the engine's path texts, and only those
// texts are told apart as not fitting GBK text.
TEST(NativePath, namesOutsideGbkSurviveThePathText) {
    for (const char8_t* name :
         {u8"목록.txt", u8"바탕화면/Zeltra生成数据包", u8"emoji-😀.csv", u8"plain/生成.csv"}) {
        const std::string utf8 = reinterpret_cast<const char*>(name);
        SCOPED_TRACE(utf8);
        const std::string text = gbkPathText(fs::path(utf8));
        EXPECT_EQ(nativePath(text).string(), utf8);
        EXPECT_EQ(nativePath(text + "/a.csv").string(), utf8 + "/a.csv");
        EXPECT_EQ(text.find('?'), std::string::npos);
    }
    EXPECT_TRUE(isGbkPathText(gbkPathText(fs::path(reinterpret_cast<const char*>(u8"/d/生成.csv")))));
    EXPECT_FALSE(isGbkPathText(gbkPathText(fs::path(reinterpret_cast<const char*>(u8"/d/목록.txt")))));
    // GBK path texts are exactly their GBK bytes.
    EXPECT_EQ(gbkPathText(fs::path(reinterpret_cast<const char*>(u8"生成"))),
              utf8ToGbk(reinterpret_cast<const char*>(u8"生成")));
}

// Temporary files of a write whose process is gone are removed; those of a live process, and the
// seller's own files whose names merely end in ".tmp<digits>-<digits>", stay.
TEST(NativePath, leftoversOfKilledWritesAreRemoved) {
    const fs::path dir = fs::temp_directory_path() / ("kopirel-leftovers-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::vector<std::string> gone = {"list.txt.kopirel-tmp4194000-3", "csv1.csv.kopirel-tmp4194001-12"};
    const std::vector<std::string> kept = {"list.txt.kopirel-tmp" + std::to_string(::getppid()) + "-0",
                                           "list.txt",
                                           "photos.tmp2023-11",
                                           "budget.xlsx.tmp31337-2",
                                           "list.txt.tmp4194000-3",
                                           ".kopirel-tmp4194000-3",
                                           "a.kopirel-tmp12",
                                           "a.kopirel-tmp-1",
                                           "a.kopirel-tmp1-",
                                           "a.kopirel-tmpx-1"};
    for (const auto& name : gone) ASSERT_TRUE(writeFileWhole(dir / name, "x"));
    for (const auto& name : kept) ASSERT_TRUE(writeFileWhole(dir / name, "x"));
    EXPECT_EQ(removeWriteLeftovers(dir), gone.size());
    for (const auto& name : gone) EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_EQ(removeWriteLeftovers(dir / "missing"), 0u);
    fs::remove_all(dir);
}

// A write leaves nothing beside its target, and its temporary name carries the program's mark.
TEST(NativePath, aWholeWriteLeavesOnlyItsTarget) {
    const fs::path dir = fs::temp_directory_path() / ("kopirel-whole-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "target");  // a folder in the way: the rename fails
    EXPECT_TRUE(writeFileWhole(dir / "a.txt", "x"));
    EXPECT_FALSE(writeFileWhole(dir / "target", "x"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "target"}));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kopirel
