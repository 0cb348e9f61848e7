/*
 * Checks the helpers that judge downloaded bytes and search texts, without network or files.
 * pictureTypeOf and isFailedPicture look at content only, titleFolderName turns an item title into
 * one folder name, and PatternSearch finds the addresses to work on. Most tests are tables whose
 * rows name themselves in the failure output.
 */
#include "download/picture_type.h"

#include <gtest/gtest.h>

#include <string>

#include "download/pattern_search.h"

namespace kopirel {
namespace {

// Builds binary samples with their zero bytes intact; a plain literal turned into std::string
// would end at its first zero.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

TEST(PictureTypeOf, eachSignature) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* type;
    };
    // A known type comes back as a bare lower-case extension, while unknown content gives its
    // first five bytes in hex plus ".JPG": "<html" is 3C 68 74 6D 6C. The tga 2 and cur rows share
    // their first four bytes, 0 0 2 0, so the decision needs the fifth: 0 for tga, 1 for cur.
    const Case cases[] = {
        {"jpeg", bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0}), "jpg"},
        {"tga 2", bytes({0, 0, 2, 0, 0, 1}), "tga"},
        {"tga 10", bytes({0, 0, 0x10, 0, 0, 1}), "tga"},
        {"gif89a", "GIF89a\x01\x00\x01\x00", "gif"},
        {"gif87a", "GIF87a....", "gif"},
        {"png", bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), "png"},
        {"bmp", "BM6\x0c", "bmp"},
        {"pcx", bytes({0x0A, 0x05, 0x01}), "pcx"},
        {"tiff big-endian", "MM\x00*", "tiff"},
        {"tiff little-endian", "II*\x00", "tiff"},
        {"ico", bytes({0, 0, 1, 0, 1, 0, 0x20, 0x20, 0x10, 0}), "ico"},
        {"cur", bytes({0, 0, 2, 0, 1, 0, 0x20, 0x20, 0x10, 0}), "cur"},
        {"iff", "FORM\x00\x00", "iff"},
        {"riff", "RIFF\x24\x08\x00\x00WAVE", "ani"},
        {"unknown: first five bytes of hex", bytes({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 1, 2, 3}),
         "123456789A.JPG"},
        {"unknown short", bytes({0x12, 0x34}), "1234.JPG"},
        {"empty", "", ".JPG"},
        {"html error page", "<html>404", "3C68746D6C.JPG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pictureTypeOf(c.bytes), c.type);
    }
}

TEST(IsFailedPicture, emptyPlaceholderAndErrorPages) {
    const std::string placeholder(kPlaceholderPicture);
    struct Case {
        const char* name;
        std::string bytes;
        bool failed;
    };
    // The placeholder counts only as an exact match; one byte more or one byte less makes it an
    // ordinary picture.
    const Case cases[] = {
        {"empty", "", true},
        {"placeholder", placeholder, true},
        {"placeholder with one more byte", placeholder + "x", false},
        {"placeholder cut short", placeholder.substr(0, 48), false},
        {"error page", "<html><title>404 Not Found</title></html>", true},
        {"404 after a zero byte is not text", std::string("\xFF\xD8\x00 404", 6), false},
        {"good jpeg", bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00}), false},
        {"gbk text without 404", "\xCD\xBC\xC6\xAC", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isFailedPicture(c.bytes), c.failed);
    }
    EXPECT_EQ(kPlaceholderPicture.size(), 49u);
    // By type the placeholder is a valid GIF, so only isFailedPicture can tell it from a real
    // picture.
    EXPECT_EQ(pictureTypeOf(kPlaceholderPicture), "gif");
}

TEST(TitleFolderName, removesSeparatorsDotsAndBlanks) {
    struct Case {
        const char* title;
        const char* folder;
    };
    // Removing the separators and dots leaves a single path component, so "../../etc/passwd"
    // becomes "etcpasswd" and cannot climb. The result may be empty, and callers must cope with
    // that. In the last row the bytes are D5 5C 5C 78: the first 5C belongs to D5 and stays, the
    // second is a real backslash and goes.
    const Case cases[] = {
        {"A/B\\C.D%E F:G\tH", "ABCDEFGH"},
        {"... ...", ""},
        {"..", ""},
        {"../../etc/passwd", "etcpasswd"},
        {"/", ""},
        {"\xD0\xC2\xBF\xEE \xC1\xAC\xD2\xC2\xC8\xB9", "\xD0\xC2\xBF\xEE\xC1\xAC\xD2\xC2\xC8\xB9"},
        // A GBK character whose second byte is 0x5C keeps it: it is not a backslash.
        {"\xD5\x5C\\x", "\xD5\x5Cx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(titleFolderName(c.title), c.folder);
    }
}

TEST(PatternSearch, findsAllIgnoringCaseWithoutCrossingLineFeeds) {
    PatternSearch search;
    const std::string pattern = "<IMG .*?src=\"\"http://(.*?)\".*?>";
    EXPECT_EQ(
        search.findAll(pattern, "<img src=\"\"http://a/1.jpg\"\"><IMG alt=x SRC=\"\"HTTP://b/2.gif\"\">"), 2);
    EXPECT_EQ(search.capture(1), "a/1.jpg");
    EXPECT_EQ(search.capture(2), "b/2.gif");
    // Captures count from 1; 0 or a number past the last match gives an empty string.
    EXPECT_EQ(search.capture(0), "");
    EXPECT_EQ(search.capture(3), "");

    // "." stops at a line feed, so a tag split over two lines does not match.
    EXPECT_EQ(search.findAll(pattern, "<img \nsrc=\"\"http://a/1.jpg\"\">"), 0);
    // A search without a match also drops the captures of the search before it.
    EXPECT_EQ(search.capture(1), "");

    // With a greedy group both tags would merge into one match.
    EXPECT_EQ(
        search.findAll("<img>http://(.*?)</img>", "<img>http://x/1.png</img>t<IMG>http://y/2.png</IMG>"), 2);
    EXPECT_EQ(search.capture(2), "y/2.png");

    // A pattern that does not compile counts as no match and does not throw.
    EXPECT_EQ(search.findAll("(unclosed", "text"), 0);
}

}  // namespace
}  // namespace kopirel
