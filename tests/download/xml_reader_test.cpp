/*
 * Exercises XML loading, path lookup, editing and writing, and checks the fast UTF-8 to GBK
 * converters against the slower utf8ToGbk. Most tests load a literal or fixture reply into an
 * XmlReader, ask for values by path, and compare text, counts or whole serialised output. A load
 * numbers elements in the order they end, and many expected values rest on that. Plain Chinese
 * literals stand for GBK bytes while u8 literals stand for UTF-8, so the narrow execution
 * character set must be GBK for the expectations to hold.
 */
#include "download/xml_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "download/xml_utf8.h"
#include "support/test_data.h"
#include "text/gbk.h"
#include "text/native_path.h"

namespace kopirel {
namespace {

using namespace std::string_literals;

// Reinterprets the bytes of a UTF-8 literal as char without converting them, so the result stays
// UTF-8 whatever the narrow character set is. The literal must end in NUL, and an embedded NUL
// would cut it short.
std::string u8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// One path with everything expected of it. An element holding only children has empty text and
// still counts as found, so text alone can't tell a missing element from an empty one; found
// settles that.
struct PathCase {
    const char* path;
    const char* text;
    int count;
    bool found;
};

// Numbers after load: msg 1, title 2, title 3, Title 4, price 5, sku 6, price 7, sku 8, skus 9,
// item 10, resp 11.
constexpr const char* kShop =
    "<resp><msg>bad</msg><item><title>T1</title><title>T2</title><Title>T3</Title>"
    "<skus><sku><price>1</price></sku><sku><price>2</price></sku></skus></item></resp>";

// A plain "@n" picks the nth child and counts from 1, while "@#n" picks an element by its number
// in the whole document, with "@#0" standing for the root. That is why "@#0/msg" and "@#11/msg"
// agree, and why "resp/item/@#7" reaches a price that is not a direct child of item. Names are
// case-sensitive, a blank after "@" is tolerated, and zero, negative, non-numeric or too large
// positions find nothing.
TEST(XmlReaderPaths, resolveNamesPositionsAndNumbers) {
    const PathCase cases[] = {
        {"@1/msg", "bad", 0, true},
        {"resp/msg", "bad", 0, true},
        {"item_get_response/msg", "", 0, false},
        {"resp/item/title", "T1", 0, true},
        {"resp/item/Title", "T3", 0, true},
        {"resp/item/TITLE", "", 0, false},
        {"resp/item/skus", "", 2, true},
        {"resp/item/skus/@2/price", "2", 0, true},
        {"resp/item/skus/@ 2/price", "2", 0, true},
        {"resp/item/skus/@0/price", "", 0, false},
        {"resp/item/skus/@3/price", "", 0, false},
        {"resp/item/skus/@-1/price", "", 0, false},
        {"resp/item/skus/@x/price", "", 0, false},
        {"@1", "", 2, true},
        {"@2", "", 0, false},
        {"@", "", 0, false},
        {"", "", 0, false},
        {"resp/", "", 0, false},
        {"@#0/msg", "bad", 0, true},
        {"@#11/msg", "bad", 0, true},
        {"@#1", "bad", 0, true},
        {"resp/item/@#7", "2", 0, true},
        {"@#00", "", 0, false},
        {"@#", "", 0, false},
        {"@#12", "", 0, false},
        {"@#-3", "", 0, false},
        {"resp/missing/price", "", 0, false},
    };
    XmlReader reader;
    ASSERT_TRUE(reader.load(kShop));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(reader.text(c.path), c.text);
        // Starts as the opposite of the expected value, so a childCount that left the flag
        // untouched would fail the next check.
        bool found = !c.found;
        EXPECT_EQ(reader.childCount(c.path, &found), c.count);
        EXPECT_EQ(found, c.found);
    }
}

// Error replies and item replies have different root names, so "@1/msg" reads the message without
// knowing which one arrived. A path that spells out the wrong root name yields an empty string.
TEST(XmlReaderPaths, errorReplyReadsThroughAnyRootName) {
    XmlReader reader;
    ASSERT_TRUE(reader.load(test::readTestData("error_response.xml")));
    EXPECT_EQ(reader.rootName(), "error_response");
    EXPECT_EQ(reader.text("@1/msg"), "App Call Limited");
    EXPECT_EQ(reader.text("@1/sub_msg"), "应用调用频率超限，请稍后再试");
    EXPECT_EQ(reader.text("item_get_response/item/title"), "");

    // Reuses the reader on purpose: the earlier reply had a msg, so an empty result here shows
    // that a load replaces the whole document.
    ASSERT_TRUE(reader.load("<item_get_response><item><title>x</title></item></item_get_response>"));
    EXPECT_EQ(reader.text("@1/msg"), "");
}

TEST(XmlReaderFixture, itemReplyHasEveryPartTheExtractionReads) {
    XmlReader reader;
    ASSERT_TRUE(reader.load(test::readTestData("item_get_response.xml")));
    const std::string p = "item_get_response/item/";
    // The "&amp;" is expected as written, since texts come back with their entities undecoded.
    EXPECT_EQ(reader.text(p + "title"), "青禾茶社 云南古树普洱茶 357g七子饼 生茶 &amp; 头春*景谷|收藏级");
    EXPECT_EQ(reader.text(p + "location/state"), "云南");
    EXPECT_EQ(reader.text(p + "location/city"), "普洱");
    EXPECT_EQ(reader.text(p + "food_security/plan_storage"), "常温,通风,避光,防潮,无异味处存放");
    EXPECT_EQ(reader.text(p + "freight_payer"), "seller");
    EXPECT_EQ(reader.childCount(p + "skus"), 12);
    // There are 12 skus and positions count from 1, so "@12" is the last one. The same holds for
    // "@5" among the 5 item images below.
    EXPECT_EQ(reader.text(p + "skus/@12/properties_name"),
              "1627207:3222348:年份:2022年;122216431:20549003:规格:整件42饼");
    EXPECT_EQ(reader.childCount(p + "item_imgs"), 5);
    EXPECT_NE(reader.text(p + "item_imgs/@5/url").find("http://"), std::string::npos);
    EXPECT_EQ(reader.childCount(p + "prop_imgs"), 4);
    EXPECT_EQ(reader.text(p + "prop_imgs/@1/properties"), "1627207:3222345");
    const std::string desc = reader.text(p + "desc");
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix
    // without scanning the long description.
    EXPECT_EQ(desc.rfind("<p style=", 0), 0u);
    EXPECT_NE(desc.find("src=&quot;http://"), std::string::npos);
    EXPECT_NE(desc.find("background=&quot;http://"), std::string::npos);
    EXPECT_NE(desc.find("\r\n"), std::string::npos);
    EXPECT_EQ(reader.text(p + "wireless_desc").rfind("&lt;wapDesc&gt;", 0), 0u);
    // An item reply has no msg under its root, so an empty string here is what separates it from
    // an error reply.
    EXPECT_EQ(reader.text("@1/msg"), "");
}

// One declaration with the forceUtf8 argument and the bytes expected afterwards: the GBK form if
// the load converted the text, the original UTF-8 form if it didn't.
struct EncodingCase {
    const char* name;
    std::string input;
    bool forceUtf8;
    std::string expected;  // the text of "r/a"
};

// A double-quoted utf-8 declaration, in either case and with blanks around "=", triggers
// conversion by itself. A gb2312 declaration blocks it even when forced. In the other cases, such
// as single quotes or no declaration, the bytes stay as they are unless forceUtf8 is set. A
// character GBK lacks becomes one "?", as the four-byte emoji in "x?y" shows.
TEST(XmlReaderLoad, convertsOnlyDeclaredOrForcedUtf8) {
    const std::string utf8 = u8(u8"中文");
    // Must differ from the UTF-8 string above byte for byte; if the compiler encoded narrow
    // literals as UTF-8, the two would be equal and the cases could not tell conversion from none.
    const std::string gbk = "中文";
    auto doc = [&](const std::string& declaration) { return declaration + "<r><a>" + utf8 + "</a></r>"; };
    const EncodingCase cases[] = {
        {"utf-8", doc("<?xml version=\"1.0\" encoding=\"utf-8\"?>"), false, gbk},
        {"upper case", doc("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), false, gbk},
        {"mixed case key and value", doc("<?xml version=\"1.0\" ENCODING=\"Utf-8\"?>"), false, gbk},
        {"blanks around", doc("<?xml version=\"1.0\" encoding = \"utf-8\" ?>"), false, gbk},
        {"gb2312 never", doc("<?xml version=\"1.0\" encoding=\"gb2312\"?>"), true, utf8},
        {"GB2312 never", doc("<?xml version=\"1.0\" encoding=\"GB2312\"?>"), true, utf8},
        {"single quotes", doc("<?xml version='1.0' encoding='utf-8'?>"), false, utf8},
        {"single quotes forced", doc("<?xml version='1.0' encoding='utf-8'?>"), true, gbk},
        {"gbk declared", doc("<?xml version=\"1.0\" encoding=\"gbk\"?>"), false, utf8},
        {"no declaration", doc(""), false, utf8},
        {"no declaration forced", doc(""), true, gbk},
        {"beyond GBK", "<?xml encoding=\"utf-8\"?><r><a>" + u8(u8"x😀y") + "</a></r>", false, "x?y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XmlReader reader;
        ASSERT_TRUE(reader.load(c.input, c.forceUtf8));
        EXPECT_EQ(reader.text("r/a"), c.expected);
    }
}

// Each case reads a single path from its input. The input is a std::string because one of them
// contains a NUL byte.
struct TextCase {
    const char* name;
    std::string input;
    const char* path;
    std::string expected;
};

// Text made only of blanks becomes empty, but blanks beside other characters are kept. A CDATA
// section replaces all text around it, so "xx" and "yy" vanish. In the \x81 case the first "]"
// belongs to the content and only the last two close the section. The NUL case passes its length,
// 15 bytes of document, 1 NUL and 7 bytes of junk, making 23, because the constructor would
// otherwise stop at the NUL.
TEST(XmlReaderLoad, keepsTextsAsWrittenExceptBlanksAndCdata) {
    const TextCase cases[] = {
        {"blanks only", "<r><a> \r\n\t </a></r>", "r/a", ""},
        {"blanks kept around text", "<r><a>  x \r\n</a></r>", "r/a", "  x \r\n"},
        {"CDATA with markup", "<r><d><![CDATA[<p>a>b</p>]]></d></r>", "r/d", "<p>a>b</p>"},
        {"bytes around CDATA dropped", "<r><d>xx<![CDATA[in]]>yy</d></r>", "r/d", "in"},
        {"second section", "<r><a><![CDATA[1]]></a><b><![CDATA[2<]]></b></r>", "r/b", "2<"},
        {"CDATA end after a character", "<r><a><![CDATA[x\x81]]]></a></r>", "r/a", "x\x81]"},
        {"placeholder look-alike", "<r><a>@ABCDE,1.</a><b><![CDATA[x]]></b></r>", "r/a", "@ABCDE,1."},
        {"entities kept", "<r><a>&amp;lt;&quot;</a></r>", "r/a", "&amp;lt;&quot;"},
        {"text after empty element dropped", "<r>head<br/>tail</r>", "r", "head"},
        {"comment and declaration skipped", "<?xml version=\"1.0\"?><!-- note --><!DOCTYPE r><r>x</r>", "r",
         "x"},
        {"junk before the declaration", "?junk\n<r>x</r>", "r", "x"},
        {"input ends at NUL", std::string("<r><a>1</a></r>\0<broken", 23), "r/a", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XmlReader reader;
        ASSERT_TRUE(reader.load(c.input));
        EXPECT_EQ(reader.text(c.path), c.expected);
    }
}

// CDATA sections are replaced where they stand while each placeholder fits in its section; from
// the 10,000th on a placeholder can outgrow an empty section, and the rest is built aside.
TEST(XmlReaderLoad, manyCdataSectionsKeepTheirPlaces) {
    // Must exceed 9,999 to reach the second way of replacing sections. An empty section takes 12
    // bytes, and a placeholder shaped like "@ABCDE,1." takes 8 bytes plus its digits: four digits
    // just fit, five don't.
    constexpr int kSections = 12000;
    std::string input = "<r>";
    for (int i = 1; i <= kSections; ++i) {
        // Every thousandth section carries its own number inside markup, so a section put back in
        // the wrong place shows up as a wrong or empty text at positions 9000 and 12000.
        input += i % 1000 == 0 ? "<a><![CDATA[<" + std::to_string(i) + ">]]></a>" : "<a><![CDATA[]]></a>";
    }
    input += "<z>tail</z></r>";
    XmlReader reader;
    ASSERT_TRUE(reader.load(input));
    EXPECT_EQ(reader.childCount("r"), kSections + 1);
    EXPECT_EQ(reader.text("r/@1"), "");
    EXPECT_EQ(reader.text("r/@9000"), "<9000>");
    EXPECT_EQ(reader.text("r/@11999"), "");
    EXPECT_EQ(reader.text("r/@12000"), "<12000>");
    EXPECT_EQ(reader.text("r/z"), "tail");
    // Empty sections get a stash entry too, so the stash size equals the number of sections and
    // not the number of non-empty ones.
    EXPECT_EQ(reader.document().cdataStash().size(), static_cast<std::size_t>(kSections));

    // A smaller reply after a larger one reads only its own bytes.
    ASSERT_TRUE(reader.load("<r><a><![CDATA[x]]></a></r>"));
    EXPECT_EQ(reader.childCount("r"), 1);
    EXPECT_EQ(reader.text("r/a"), "x");
}

// Blanks beside "=" are removed even inside a quoted value, so "x = y" reads as "x=y", while the
// blank in "x y" stays. Quotes are dropped wherever they stand, turning a"b"c into abc, and an
// unquoted value is accepted with its entity undecoded. Attributes keep their written order.
TEST(XmlReaderLoad, readsTagsWithSqueezedEqualsAndQuotes) {
    XmlReader reader;
    ASSERT_TRUE(reader.load(
        "<r><a k = \"x = y\" j=\t\"2\" q=\"a\"b\"c\" s=\"x y\" e=&amp;>t</a><br/><hr k=\"1\" /></r>"));
    std::vector<std::string> names;
    ASSERT_TRUE(reader.attributeNames("r/a", names));
    EXPECT_EQ(names, (std::vector<std::string>{"k", "j", "q", "s", "e"}));
    const std::pair<const char*, const char*> values[] = {
        {"k", "x=y"}, {"j", "2"}, {"q", "abc"}, {"s", "x y"}, {"e", "&amp;"}};
    for (const auto& [name, value] : values) {
        std::string v;
        EXPECT_TRUE(reader.attribute("r/a", name, v)) << name;
        EXPECT_EQ(v, value) << name;
    }
    // The vector still holds the attribute names from above; the exact comparison that follows
    // requires childNames to replace its contents instead of appending.
    ASSERT_TRUE(reader.childNames("r", names));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "br", "hr"}));
    EXPECT_EQ(reader.attributeCount("r/hr"), 1);
    std::string missing;
    // Attribute names are matched by case: "k" exists, "K" doesn't.
    EXPECT_FALSE(reader.attribute("r/a", "K", missing));
}

// A failed load must not leave the previous document or a half-built one behind. After it the
// reader acts as if nothing were loaded: no root, no nodes, and empty bytes.
TEST(XmlReaderLoad, failuresLeaveTheReaderEmpty) {
    const std::pair<const char*, const char*> cases[] = {
        {"attribute without =", "<r><a k>x</a></r>"},
        {"text after a closing tag", "<r><a>1</a>junk</r>"},
        {"raw > in character data", "<r><a>1>2</a></r>"},
        {"mismatched closing tag", "<r><a></b></r>"},
        {"closing tag with nothing open", "</r>"},
        {"tag without >", "<r><a</r>"},
        {"bytes before the first tag", "junk<r/>"},
        {"closing and self-closing", "<r></a/></r>"},
        {"unterminated CDATA", "<r><a><![CDATA[x</a></r>"},
    };
    for (const auto& [name, input] : cases) {
        SCOPED_TRACE(name);
        XmlReader reader;
        // Fills the reader first, because on a fresh reader the checks below would pass even if a
        // failed load left old contents in place.
        ASSERT_TRUE(reader.load("<ok><a>1</a></ok>"));
        EXPECT_FALSE(reader.load(input));
        bool found = true;
        EXPECT_EQ(reader.rootName(&found), "");
        EXPECT_FALSE(found);
        EXPECT_EQ(reader.document().nodeCount(), 0);
        EXPECT_EQ(reader.text("@1"), "");
        EXPECT_EQ(reader.toBytes(), "");
    }
    // The same tag that fails with an unquoted "<" loads when "<" inside quotes is kept.
    XmlReader reader;
    EXPECT_FALSE(reader.load("<r><a k=\"x<y\">t</a></r>"));
    // The second argument is forceUtf8, the third turns on quote-aware reading. It is off by
    // default, as the failed load just above shows.
    ASSERT_TRUE(reader.load("<r><a k=\"x<y\">t</a></r>", false, true));
    std::string value;
    EXPECT_TRUE(reader.attribute("r/a", "k", value));
    EXPECT_EQ(value, "x<y");
}

// A closing tag matches when its bytes without blanks, "/" and ">" are the open element's name:
// the plain form, the forms with those bytes elsewhere, and names that hold such a byte.
TEST(XmlReaderLoad, closingTagsMatchWithoutBlanksAndSlashes) {
    const std::pair<const char*, bool> cases[] = {
        {"<r><a>1</a></r>", true},        {"<r><a>1</a>\r\n\t </r>", true}, {"<r><a>1</a >\n</r>", true},
        {"<r><a>1</ a></r>", true},       {"<r><a>1</a/ ></r>", true},      {"<r><ab>1</a b></r>", true},
        {"<r><a>1</ab></r>", false},      {"<r><ab>1</a></r>", false},      {"<r><a>1</a>x</r>", false},
        {"<r><a\tb>1</a\tb></r>", false},  // the closing name leaves the tab out, the open name keeps it
        {"<r><a\tb>1</ab></r>", false},
    };
    for (const auto& [input, loads] : cases) {
        SCOPED_TRACE(input);
        XmlReader reader;
        EXPECT_EQ(reader.load(input), loads);
        // Only documents that load are counted; a single child shows that the odd bytes in the
        // closing tag did not create an extra element.
        if (loads) {
            EXPECT_EQ(reader.childCount("r"), 1);
        }
    }
}

// An element gets its number when its closing tag is read, so children have lower numbers than
// their parent and the root gets the last one. Code that walks numbers upwards meets every child
// before its parent.
TEST(XmlReaderLoad, numbersElementsWhenTheyEnd) {
    XmlReader reader;
    // An outer element that never closes is dropped; its children stay reachable by number.
    ASSERT_TRUE(reader.load("<outer><a>1</a><b>2</b>"));
    // With outer dropped, the root is the element that ended last, here b with number 2. The
    // sibling a keeps number 1 but no path of names leads to it.
    EXPECT_EQ(reader.rootName(), "b");
    EXPECT_EQ(reader.text("@1"), "2");
    EXPECT_EQ(reader.text("@#1"), "1");
    EXPECT_EQ(reader.text("outer/a"), "");

    // The elements end in the order b, a, c, r and so get the numbers 1, 2, 3, 4. The paths,
    // parent and children checked below all follow from that.
    ASSERT_TRUE(reader.load("<r><a><b/></a><c/></r>"));
    const XmlDocument doc = reader.document();
    EXPECT_EQ(doc.root(), 4);
    EXPECT_EQ(doc.nodeCount(), 4);
    EXPECT_EQ(doc.numberAt("@#0"), 4);
    EXPECT_EQ(doc.numberAt("r/a/b"), 1);
    EXPECT_EQ(doc.pathOfNode(1), "@1/@1/@1");
    EXPECT_EQ(doc.pathOfNode(3), "@1/@2");
    // Number 0 stands for the root here as well, matching "@#0" in paths.
    EXPECT_EQ(doc.pathOfNode(0), "@1");
    XmlNode a;
    ASSERT_TRUE(doc.nodeAt(2, a));
    EXPECT_EQ(a.parent, 4);
    EXPECT_EQ(a.children, (std::vector<std::int32_t>{1}));

    // Inputs without a finished element load successfully but give root number 0. A true result
    // from load therefore doesn't promise a root; callers have to check for it.
    for (const char* empty : {"", "  \r\n", "<r>", "<!-- only a comment -->"}) {
        SCOPED_TRACE(empty);
        ASSERT_TRUE(reader.load(empty));
        EXPECT_EQ(reader.document().root(), 0);
        EXPECT_EQ(reader.toBytes(), "");
    }
}

// Line breaks and indentation between elements are not written back, because blank-only text is
// dropped on load. Text containing "<" is wrapped in CDATA, existing entities are written
// unchanged, and an empty element becomes an opening and closing pair.
TEST(XmlReaderWrite, serialisesOnOneLineWithCdataForMarkup) {
    XmlReader reader;
    ASSERT_TRUE(
        reader.load("<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<r k=\"v\">\r\n  <a>x&amp;y \"q\"</a>\r\n"
                    "  <d><![CDATA[<b>中</b>]]></d>\r\n  <e/>\r\n</r>"));
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"gb2312\"?><r k=\"v\"><a>x&amp;y \"q\"</a>"
        "<d><![CDATA[<b>中</b>]]></d><e></e></r>";
    EXPECT_EQ(reader.toBytes(), expected);
    std::string element;
    // Serialising by element number writes that element alone, without the XML declaration that
    // toBytes puts in front.
    reader.document().serialize(reader.document().numberAt("r/d"), element);
    EXPECT_EQ(element, "<d><![CDATA[<b>中</b>]]></d>");

    // Loading the output and writing it again must give the same bytes, so saving a document
    // repeatedly doesn't alter it.
    XmlReader again;
    ASSERT_TRUE(again.load(reader.toBytes()));
    EXPECT_EQ(again.toBytes(), expected);

    const auto file = std::filesystem::temp_directory_path() / "kopirel_xml_reader_save.xml";
    // The file is read back as raw bytes and compared with the output of toBytes, so saving must
    // add nothing, such as a byte order mark or a changed line ending.
    ASSERT_TRUE(reader.saveToFile(gbkPathText(file)));
    std::string written;
    ASSERT_TRUE(readFileWhole(file, written));
    EXPECT_EQ(written, expected);
    std::filesystem::remove(file);
}

// Elements built by hand are numbered as they are added, starting with 1 for the root, unlike
// loaded ones. Removing an element frees the numbers of its whole subtree, and later additions
// take those first, so a number kept across a removal may come to mean a different element.
TEST(XmlReaderWrite, editsAndReusesFreedNumbersOldestFirst) {
    XmlReader reader;
    // A name may not be empty or begin with a blank, "@" or "<"; "@" would clash with the position
    // steps in paths.
    for (const char* bad : {"", " doc", "@doc", "<doc"}) EXPECT_FALSE(reader.create(bad)) << bad;
    ASSERT_TRUE(reader.create("doc"));
    ASSERT_TRUE(reader.addChild("doc", "a", "1"));    // 2
    ASSERT_TRUE(reader.addChild("doc/a", "a1", ""));  // 3
    ASSERT_TRUE(reader.addChild("doc/a", "a2", ""));  // 4
    ASSERT_TRUE(reader.addChild("doc", "b", "<x>"));  // 5
    EXPECT_FALSE(reader.addChild("doc/zz", "c", ""));
    ASSERT_TRUE(reader.addAttribute("doc/b", "k", "v"));
    // Adding a name twice keeps both attributes. Setting and removing act on the first match:
    // k="v" becomes "v2", then that one is removed, which leaves k="w" for the read below.
    ASSERT_TRUE(reader.addAttribute("doc/b", "k", "w"));
    ASSERT_TRUE(reader.addAttribute("doc/b", "m", "1"));
    EXPECT_TRUE(reader.setAttribute("doc/b", "k", "v2"));
    EXPECT_FALSE(reader.setAttribute("doc/b", "zz", "1"));
    EXPECT_TRUE(reader.renameAttribute("doc/b", "m", "n"));
    EXPECT_TRUE(reader.removeAttribute("doc/b", "k"));
    EXPECT_FALSE(reader.removeAttribute("doc/b", "zz"));
    std::string value;
    ASSERT_TRUE(reader.attribute("doc/b", "k", value));
    EXPECT_EQ(value, "w");
    EXPECT_TRUE(reader.rename("doc/a/a2", "a3"));
    EXPECT_TRUE(reader.setText("doc/a/a1", "t"));
    EXPECT_EQ(reader.toBytes(),
              "<?xml version=\"1.0\" encoding=\"gb2312\"?><doc><a>1<a1>t</a1><a3></a3></a>"
              "<b k=\"w\" n=\"1\"><![CDATA[<x>]]></b></doc>");

    // The root can't be removed, and a path that finds nothing also returns false.
    EXPECT_FALSE(reader.remove("doc"));
    EXPECT_FALSE(reader.remove("doc/zz"));
    // Takes a1 and a2 along with a, which frees numbers 2, 3 and 4.
    ASSERT_TRUE(reader.remove("doc/a"));
    const auto freed = reader.document().freeNumbers();
    EXPECT_EQ(std::vector<std::int32_t>(freed.begin(), freed.end()), (std::vector<std::int32_t>{2, 3, 4}));
    EXPECT_EQ(reader.text("@#3"), "");
    ASSERT_TRUE(reader.addChild("doc", "c", "new"));
    // Element c takes the freed number 2 but is the second child after b, so its path is "@1/@2":
    // number and position are independent.
    EXPECT_EQ(reader.document().numberAt("doc/c"), 2);
    EXPECT_EQ(reader.document().pathOfNode(2), "@1/@2");
    // Number 2 used to have two children; a reused number must start without them.
    EXPECT_EQ(reader.childCount("doc/c"), 0);
    EXPECT_EQ(reader.toBytes(),
              "<?xml version=\"1.0\" encoding=\"gb2312\"?><doc><b k=\"w\" n=\"1\"><![CDATA[<x>]]></b>"
              "<c>new</c></doc>");
}

// Both the copy constructor and setDocument must copy the nodes and the CDATA stash in full, so
// that clearing the source leaves the other two readable.
TEST(XmlReaderCopy, copiesAreIndependent) {
    XmlReader reader;
    ASSERT_TRUE(reader.load("<r><a><![CDATA[<c>]]></a></r>"));
    XmlReader copy = reader;
    XmlReader other;
    other.setDocument(reader.document());
    reader.clear();
    EXPECT_EQ(reader.text("r/a"), "");
    EXPECT_EQ(copy.text("r/a"), "<c>");
    EXPECT_EQ(other.text("r/a"), "<c>");
    EXPECT_EQ(copy.document().cdataStash(), (std::vector<std::string>{"<c>"}));
    EXPECT_EQ(copy.document().token().size(), 6u);
}

// Loading, writing, copying, removing and building a path all have to work without one call per
// nesting level, since recursion this deep could exhaust the stack.
TEST(XmlReaderDepth, hundredThousandNestedElementsNeedNoDeepStack) {
    constexpr int kDepth = 100000;
    std::string input;
    for (int i = 0; i < kDepth; ++i) input += "<e>";
    XmlReader reader;
    ASSERT_TRUE(reader.load(input));  // nothing ever closes: an empty document
    EXPECT_EQ(reader.document().root(), 0);

    input += "x";
    for (int i = 0; i < kDepth; ++i) input += "</e>";
    ASSERT_TRUE(reader.load(input));
    EXPECT_EQ(reader.document().nodeCount(), kDepth);
    // The innermost element closes first, so it holds number 1 and the text.
    EXPECT_EQ(reader.text("@#1"), "x");
    const std::string bytes = reader.toBytes();
    // The declaration toBytes adds takes 39 bytes, the text "x" 1, and each level 7: 3 for "<e>"
    // and 4 for "</e>".
    EXPECT_EQ(bytes.size(), 39 + 1 + 7u * kDepth);
    // The root contributes "@1", 2 bytes, and each of the 99,999 levels below it adds "/@1", 3
    // bytes.
    EXPECT_EQ(reader.document().pathOfNode(1).size(), 2 + 3u * (kDepth - 1));

    XmlReader copy = reader;
    // Removing the root's only child frees every number except the root's own. The original reader
    // still finds the innermost text, so the copy shares no nodes with it.
    EXPECT_TRUE(copy.remove("@1/@1"));
    EXPECT_EQ(copy.document().freeNumbers().size(), static_cast<std::size_t>(kDepth - 1));
    EXPECT_EQ(reader.text("@#1"), "x");
}

// A token is "@" plus capital letters and must not occur in the given text, or it would be
// confused with real content. The second argument sets the number of letters: with one letter and
// only "@Q" unused, that must be the answer, and with all 26 taken or no letters allowed the
// result is empty.
TEST(XmlDocumentToken, fallsBackToAnAbsentTokenWhenDrawsRunOut) {
    std::string allButQ;
    std::string all;
    for (char c = 'A'; c <= 'Z'; ++c) {
        all += std::string("@") + c;
        if (c != 'Q') allButQ += std::string("@") + c;
    }
    EXPECT_EQ(XmlDocument::makeToken(allButQ, 1), "@Q");
    EXPECT_EQ(XmlDocument::makeToken(all, 1), "");
    EXPECT_EQ(XmlDocument::makeToken("x", 0), "");

    // The default length is five letters. No such token can occur in this text, where each "@" is
    // followed by a single letter.
    const std::string token = XmlDocument::makeToken(all);
    ASSERT_EQ(token.size(), 6u);
    EXPECT_EQ(token[0], '@');
    for (std::size_t i = 1; i < token.size(); ++i) EXPECT_TRUE(token[i] >= 'A' && token[i] <= 'Z');
}

TEST(XmlUtf8, convertsLikeTheToolkitAndMarksBadSequences) {
    const std::string valid =
        test::readTestData("item_get_response.xml") + u8(u8"é€—…“”·±Φ×°①Ａ한グ\u00a0\u20ac\uffe5𠀀");
    EXPECT_EQ(utf8ToGbkFast(valid), utf8ToGbk(valid));
    // A character cut short becomes one "?", while in overlong forms, surrogates and values above
    // U+10FFFF each byte gets its own. The literals are split after some escapes because a hex
    // escape swallows any hex digit that follows: "\xFFb" would be read as one number.
    const std::pair<std::string, std::string> bad[] = {
        {"a\xFF"
         "b",
         "a?b"},
        {"a\xE4\xB8", "a?"},
        {"\xE4\xB8"
         "a",
         "?a"},
        {"\xC0\xAF", "??"},
        {"\xED\xA0\x80", "???"},
        {"\xF4\x90\x80\x80", "????"},
        // Overlong forms and surrogates right after and before a character of a run.
        {"\xE4\xB8\xAD\xED\xA0\x80\xE4\xB8\xAD", "\xD6\xD0???\xD6\xD0"},
        {"\xE4\xB8\xAD\xE0\x80\xAF\xE4\xB8\xAD\xE4\xB8\xAD", "\xD6\xD0???\xD6\xD0\xD6\xD0"},
    };
    for (const auto& [input, expected] : bad) EXPECT_EQ(utf8ToGbkFast(input), expected) << input;
}

// Runs of three-byte characters are decoded two at a time: three-byte code points of every lead
// (all of the common Chinese block, every seventh elsewhere: a GBK gap is slow for the toolkit),
// at both offsets of such a pair, convert as the toolkit does.
TEST(XmlUtf8, threeByteCharactersInRuns) {
    std::string all;
    for (char32_t cp = 0x800; cp <= 0xFFFF; ++cp) {
        // Surrogates are skipped because they have no valid UTF-8 form.
        if ((cp >= 0xD800 && cp <= 0xDFFF) || ((cp < 0x4E00 || cp > 0x9FFF) && cp % 7 != 0)) continue;
        // Builds the three bytes by hand from 4, 6 and 6 bits. U+4E2D, for example, gives E4, B8
        // and AD.
        all += static_cast<char>(0xE0 | (cp >> 12));
        all += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        all += static_cast<char>(0x80 | (cp & 0x3F));
    }
    EXPECT_EQ(utf8ToGbkFast(all), utf8ToGbk(all));
    // One extra character in front shifts the pairing, so each character that came first in a pair
    // now comes second.
    EXPECT_EQ(utf8ToGbkFast("\xE4\xB8\xAD" + all), utf8ToGbk("\xE4\xB8\xAD" + all));
}

// ASCII runs are copied a block at a time: runs of every length around the block sizes, between
// Chinese characters, bad bytes and at both ends of the text, convert as the toolkit does.
TEST(XmlUtf8, asciiRunsOfEveryLengthAroundTheBlockSizes) {
    const std::string chinese = u8(u8"中文");
    const std::string cut = chinese.substr(0, 2);  // a character without its last byte
    for (std::size_t length = 0; length <= 40; ++length) {
        std::string run;
        for (std::size_t i = 0; i < length; ++i) run += static_cast<char>('a' + i % 26);
        SCOPED_TRACE(length);
        for (const std::string& text : {run, chinese + run, run + chinese, chinese + run + chinese + run}) {
            EXPECT_EQ(utf8ToGbkFast(text), utf8ToGbk(text));
        }
        // The bad byte must become exactly one "?" without disturbing the runs on either side,
        // wherever in a block it falls.
        EXPECT_EQ(utf8ToGbkFast(run + "\xFF" + run), run + "?" + run);
        EXPECT_EQ(utf8ToGbkFast(run + cut), run + "?");
        // The run starts with an ASCII letter, which can't complete the cut character, so the two
        // leftover bytes give one "?" and no letter is lost.
        EXPECT_EQ(utf8ToGbkFast(cut + run), "?" + run);
    }
}

// A reply converted in its own buffer comes out as the whole text converted at once, at every
// piece size: pieces end in the middle of two-, three- and four-byte characters, of bad
// sequences and of ASCII blocks.
TEST(XmlUtf8, inPlaceConvertsAsTheWholeTextAtEveryPieceSize) {
    std::vector<std::string> texts = {
        test::readTestData("item_get_response.xml") + u8(u8"é€—…“”·±Φ×°①Ａ한グ\u00a0\u20ac\uffe5𠀀"),
        "a\xFF"
        "b\xE4\xB8\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\xE4\xB8\xAD\xE0\x80\xAF\xE4\xB8",
        "",
    };
    // Bytes drawn (from a fixed seed) mostly from the UTF-8 lead and continuation ranges.
    std::string drawn;
    std::uint32_t seed = 12345;
    const unsigned char pool[] = {'a',  'z',  '<',  0x80, 0x9F, 0xAD, 0xBF, 0xC0, 0xC2, 0xDF,
                                  0xE0, 0xE4, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0xB8, 0xA0};
    for (int i = 0; i < 4000; ++i) {
        // Unsigned arithmetic wraps without error, and the fixed seed makes every run draw the
        // same bytes. The index comes from the upper bits, as the low bits of such a generator
        // repeat quickly.
        seed = seed * 1103515245u + 12345u;
        drawn += static_cast<char>(pool[(seed >> 16) % sizeof pool]);
    }
    texts.push_back(drawn);
    for (const std::string& text : texts) {
        const std::string whole = utf8ToGbkFast(text);
        for (std::size_t piece : {4u, 5u, 6u, 7u, 8u, 9u, 13u, 16u, 17u, 31u, 64u, 65536u}) {
            SCOPED_TRACE(piece);
            std::string buffer = text;
            // The conversion returns the number of bytes it wrote; cutting the buffer to that
            // length removes the leftover input behind them.
            buffer.resize(utf8ToGbkInPlace(buffer.data(), buffer.size(), piece));
            EXPECT_EQ(buffer, whole);
        }
    }
}

// A reply handed over whole is worked on in its own buffer; it loads to the same document, or
// fails in the same way, as a reply that is copied: conversion, CDATA sections (also more than
// fit in place), a NUL byte, quote-aware reading and malformed replies.
TEST(XmlReaderLoad, aReplyHandedOverLoadsAsACopiedOneDoes) {
    std::string manySections = "<r>";
    for (int i = 1; i <= 3000; ++i) manySections += "<a><![CDATA[]]></a>";
    manySections += "<z>tail</z></r>";
    const std::string chinese = u8(u8"中文");
    // The s suffix on the input with a NUL keeps the bytes behind it; a plain literal would end
    // there when turned into a std::string.
    const std::string cases[] = {
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><r><a>" + chinese + "</a><b k=\"" + chinese + "\"/></r>",
        "<?xml version=\"1.0\" encoding=\"gb2312\"?><r><a>" + chinese + "</a></r>",
        "<r><a>" + chinese + "</a></r>",
        "<?xml encoding=\"utf-8\"?><r><a><![CDATA[<b>" + chinese + "</b>]]></a><c>x</c></r>",
        manySections,
        "<r><a>1</a></r>\0<junk"s,
        "<r><a k=\"x<y\">t</a></r>",
        test::readTestData("item_get_response.xml"),
        "<r><a><![CDATA[x</a></r>",
        "<r><a></b></r>",
        "",
    };
    for (const std::string& input : cases) {
        for (const bool forceUtf8 : {false, true}) {
            for (const bool quoteAware : {false, true}) {
                SCOPED_TRACE(input.substr(0, 60) + (forceUtf8 ? " forced" : "") +
                             (quoteAware ? " quotes" : ""));
                XmlReader copied;
                XmlReader handedOver;
                // The argument's type picks the overload: a string_view is copied, while the
                // temporary std::string on the next line gives up its buffer. That temporary is
                // itself a copy, so the table entry stays intact for the remaining combinations.
                const bool loaded = copied.load(std::string_view(input), forceUtf8, quoteAware);
                EXPECT_EQ(handedOver.load(std::string(input), forceUtf8, quoteAware), loaded);
                EXPECT_EQ(handedOver.toBytes(), copied.toBytes());
                EXPECT_EQ(handedOver.document().nodeCount(), copied.document().nodeCount());
            }
        }
    }
}

}  // namespace
}  // namespace kopirel
