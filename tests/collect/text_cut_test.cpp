/*
 * Checks the three text helpers: textBetween cuts between two markers, textAfterLast takes the
 * tail after the last marker, and markupText replaces character references. The functions are
 * tested apart, each with its own inputs, and an empty result stands for "not found" in the first
 * two.
 */
#include "collect/text_cut.h"

#include <gtest/gtest.h>

namespace kopirel {
namespace {

struct BetweenCase {
    const char* name;
    std::string text;
    const char* left;
    const char* right;
    std::string expected;
};

TEST(TextBetween, cutsBetweenFirstLeftAndNextRight) {
    const BetweenCase cases[] = {
        {"plain", "a itemId:\"123\", b", "itemId:\"", "\",", "123"},
        {"first left wins", "<b>1</b><b>2</b>", "<b>", "</b>", "1"},
        {"right searched after left only", "</b>x<b>y</b>", "<b>", "</b>", "y"},
        {"not trimmed", "<t> Shoe </t>", "<t>", "</t>", " Shoe "},
        {"ascii case ignored", "<TITLE>Shoe</Title>", "<title>", "</title>", "Shoe"},
        {"no left", "abc", "<x>", "c", ""},
        {"no right", "<x>abc", "<x>", "</x>", ""},
        {"empty between", "<x></x>", "<x>", "</x>", ""},
        // 81 41 is one two-byte character; its trail byte "A" must not start the marker.
        {"trail byte never starts a match",
         "\x81"
         "AB=1;",
         "AB=", ";", ""},
        {"gbk text kept whole", "标题：红色帽子；", "标题：", "；", "红色帽子"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textBetween(c.text, c.left, c.right), c.expected);
    }
}

// "12" has no marker and "1/" has nothing after it. Both give "", so a caller cannot tell the two
// apart. Markers match without regard to ASCII case: "ab" last matches "aB" and leaves "z".
TEST(TextAfterLast, takesTextAfterLastMarker) {
    EXPECT_EQ(textAfterLast("1/12", "/"), "12");
    EXPECT_EQ(textAfterLast("a/b/c", "/"), "c");
    EXPECT_EQ(textAfterLast("1/", "/"), "");
    EXPECT_EQ(textAfterLast("12", "/"), "");
    EXPECT_EQ(textAfterLast("xAbyaBz", "ab"), "z");
}

// The text is replaced in one pass: "&amp;amp;" becomes "&amp;" and is not read again. Decimal
// 26032 and hexadecimal 65B0 are the same character. One that the output encoding lacks becomes
// "?", while a surrogate, zero or an out-of-range number stays as written, as does a reference
// without its ";".
TEST(MarkupText, referencesBecomeTheirCharacters) {
    const struct {
        const char* markup;
        const char* text;
    } cases[] = {
        {"买2件&amp;送1件", "买2件&送1件"},
        {"&lt;b&gt; &quot;x&quot; &apos;y&#39; a&nbsp;b", "<b> \"x\" 'y' a b"},
        {"&#26032;&#x65B0;&#X65b0;", "新新新"},
        {"&#x1F600; &#xD800; &#0; &#99999999;", "? &#xD800; &#0; &#99999999;"},
        {"AT&T &copy &unknown; &#x; &;", "AT&T &copy &unknown; &#x; &;"},
        {"&amp;amp;", "&amp;"},
        {"新品&", "新品&"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markup);
        EXPECT_EQ(markupText(c.markup), c.text);
    }
}

}  // namespace
}  // namespace kopirel
