#include "text/gbk.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kopirel {
namespace {

std::string u8(const char8_t* s) {
    return reinterpret_cast<const char*>(s);
}

TEST(GbkConversion, roundTripsChineseAndAscii) {
    const std::string gbk = utf8ToGbk(u8(u8"宝贝 ID=42，价格"));
    EXPECT_EQ(gbk, "宝贝 ID=42，价格");  // literals in engine code are GBK bytes
    EXPECT_EQ(gbkToUtf8(gbk), u8(u8"宝贝 ID=42，价格"));
}

TEST(GbkConversion, unrepresentableAndInvalidBecomeQuestionMarks) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string gbk;
    };
    const Case cases[] = {
        {"emoji", u8(u8"a😀b"), "a?b"},
        {"lone continuation byte",
         std::string("a\x80"
                     "b"),
         "a?b"},
        {"truncated sequence at end", std::string("ab\xE5\xAE"), "ab??"},
        {"overlong lead", std::string("\xC0\xAFz"), "??z"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8ToGbk(c.utf8), c.gbk);
    }
    // A lone GBK lead byte at the end of the input.
    EXPECT_EQ(gbkToUtf8(std::string("ok\x81")), "ok?");
}

TEST(GbkFind, neverMatchesInsideATwoByteCharacter) {
    // "\xB1\xA6" is 宝; searching for "\xA6" alone or for a pair spanning two characters must
    // not hit the trail byte.
    const std::string text = "宝贝";  // B1 A6 B1 B4
    EXPECT_EQ(gbkFind(text, "\xA6"), kNotFound);
    EXPECT_EQ(gbkFind(text, "\xA6\xB1"), kNotFound);
    EXPECT_EQ(gbkFind(text, "贝"), 2u);
    // A trail byte in the ASCII range: 乘 is B3 CB, 丂 is 81 40 ("@" as trail byte).
    const std::string withAt = "\x81\x40@x";
    EXPECT_EQ(gbkFind(withAt, "@"), 2u);
    EXPECT_EQ(gbkFindLast(withAt, "@"), 2u);
    // The same judgement on its own: position 1 is a trail byte, 2 and 3 start characters.
    EXPECT_FALSE(isGbkCharacterStart(withAt, 1));
    EXPECT_TRUE(isGbkCharacterStart(withAt, 2));
    EXPECT_TRUE(isGbkCharacterStart("\x81\x81\x81\x81x", 4));
    EXPECT_FALSE(isGbkCharacterStart("\x81\x81\x81\x81x", 3));
}

// The reference: walk the text character by character and compare at every boundary.
std::size_t naiveFind(std::string_view hay, std::string_view needle, std::size_t from) {
    for (std::size_t pos = from; pos + needle.size() <= hay.size();
         pos += isGbkLeadByte(static_cast<unsigned char>(hay[pos])) ? 2 : 1) {
        if (hay.compare(pos, needle.size(), needle) == 0) return pos;
    }
    return kNotFound;
}

// The same walk comparing ASCII letters in either case.
std::size_t naiveFindFolded(std::string_view hay, std::string_view needle) {
    return naiveFind(asciiLower(hay), asciiLower(needle), 0);
}

TEST(GbkFind, agreesWithACharacterWalkOnMixedBytes) {
    // Pieces that make lead bytes meet ASCII needles: "\xB0&" is one character, so its "&" is no
    // match; "\xB0\xA1&" is a character followed by a real "&"; "\x81" runs of odd length shift
    // every boundary after them.
    const char* const pieces[] = {"&",      "amp;", "&amp;", "a",     "h",    "http://i",
                                  "_.webp", ",",    "\r\n",  "\xB0",  "\xA1", "\xB0\xA1",
                                  "\x81",   "\xFF", "=\"",   "<img>", "x"};
    const char* const needles[] = {"&", "&amp;", "a", "\xA1", "\xB0\xA1", "\xA1&", "\r\n", "\x81\x81", "img"};
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int length = static_cast<int>(next() % 24);
        for (int i = 0; i < length; ++i) text += pieces[(next() >> 8) % std::size(pieces)];
        for (const char* needle : needles) {
            SCOPED_TRACE(text + " / " + needle);
            ASSERT_EQ(gbkFind(text, needle), naiveFind(text, needle, 0));
        }
        // Letters in the other case are found only when case is ignored, and a letter that is
        // the trail byte of a character never starts a match.
        for (const char* needle : {"A", "&AMP;", "Img", "H", "X"}) {
            SCOPED_TRACE(text + " / folded " + needle);
            ASSERT_EQ(gbkFind(text, needle, 0, true), naiveFindFolded(text, needle));
        }
    }
}

TEST(GbkFind, foldsAsciiCaseOnlyWhenAsked) {
    struct Case {
        std::string hay, needle;
        std::size_t from;
        bool fold;
        std::size_t expected;
    };
    const Case cases[] = {
        {"Href=\"x\" HREF", "href", 0, false, kNotFound},
        {"Href=\"x\" HREF", "href", 0, true, 0},
        {"Href=\"x\" HREF", "href", 1, true, 9},
        {"abc", "", 1, false, 1},
        {"abc", "abcd", 0, true, kNotFound},
        {"abc", "c", 4, false, kNotFound},
        {"中文ID中文id", "id", 0, true, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hay + " / " + c.needle);
        EXPECT_EQ(gbkFind(c.hay, c.needle, c.from, c.fold), c.expected);
    }
    EXPECT_EQ(gbkFindLast("a/b/c", "/"), 3u);
    EXPECT_EQ(gbkFindLast("abc", "/"), kNotFound);
}

TEST(Replace, leftToRightWithoutOverlapsAndInOrder) {
    EXPECT_EQ(replaceAll("aaaa", "aa", "b"), "bb");
    EXPECT_EQ(replaceAll("aaa", "aa", "a"), "aa");
    EXPECT_EQ(replaceAll("x", "", "y"), "x");
    EXPECT_EQ(replaceAll("<IMG src><img>", "<img", "<p", true), "<p src><p>");
    EXPECT_EQ(replaceAll("宝贝宝", "宝", "A"), "A贝A");
    // Each replacement sees the result of the one before.
    EXPECT_EQ(applyReplacements("&amp;lt;", {{"&amp;", "&"}, {"&lt;", "<"}}), "<");
}

TEST(Trim, asciiBlanksAndFullWidthSpace) {
    EXPECT_EQ(trimBlanks(" \t\r\n a b \r\n"), "a b");
    EXPECT_EQ(trimBlanks("   "), "");
    EXPECT_EQ(trimBlanksAndFullWidth("\xA1\xA1 标题\xA1\xA1 "), "标题");
    // The trailing "A1 A1" here is the trail byte of one character plus a lone byte: kept.
    const std::string tricky = "x\xB0\xA1\xA1";
    EXPECT_EQ(trimBlanksAndFullWidth(tricky), tricky);
    EXPECT_EQ(trimBlanks("\xA1\xA1x"), "\xA1\xA1x");
}

TEST(Split, stepsOverTwoByteCharacters) {
    const auto fields = gbkSplit("标题||123||9.90||http://a/?x=1", "||");
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0], "标题");
    EXPECT_EQ(fields[3], "http://a/?x=1");
    // "|" (0x7C) is a valid GBK trail byte: 乇 is 81 7C. A "|" inside it does not split.
    const auto inside = gbkSplit("\x81\x7C|x", "||");
    EXPECT_EQ(inside.size(), 1u);
    EXPECT_EQ(gbkSplit("", "||").size(), 1u);
}

TEST(CaseHelpers, asciiOnly) {
    EXPECT_TRUE(equalsIgnoreAsciiCase("DL_PIC", "dl_pic"));
    EXPECT_FALSE(equalsIgnoreAsciiCase("a", "ab"));
    EXPECT_TRUE(startsWithIgnoreAsciiCase("HTTPS://x", "https://"));
    EXPECT_EQ(asciiLower("ABC宝Z"), "abc宝z");
    EXPECT_EQ(asciiUpper("md5宝"), "MD5宝");
}

}  // namespace
}  // namespace kopirel
