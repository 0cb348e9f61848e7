/*
 * Checks the text form of the item list: one line per row with title, id, price and address joined
 * by || and ended by CR LF. itemListFileText writes it, and parseItemListFile reads it back,
 * keeping lines of exactly four fields. Separators and line ends inside a field are overwritten
 * with blanks on writing, so a row keeps its line but may come back with a slightly different
 * text.
 */
#include "package/item_list_file.h"

#include <gtest/gtest.h>

namespace kopirel {
namespace {

ItemRow makeRow(std::string title, std::string itemId, std::string price, std::string address) {
    ItemRow row;
    row.title = std::move(title);
    row.itemId = std::move(itemId);
    row.price = std::move(price);
    row.address = std::move(address);
    return row;
}

TEST(ItemListFile, writesFieldsInFileOrderAndReadsThemBack) {
    const std::vector<ItemRow> rows = {
        makeRow("连衣裙 夏", "101", "59.00", "http://item.test/item.htm?id=101"),
        makeRow("T", "102", "", "http://item.test/item.htm?id=102"),  // single-item capture: no price
    };
    const std::string text = itemListFileText(rows);
    EXPECT_EQ(text,
              "连衣裙 夏||101||59.00||http://item.test/item.htm?id=101\r\n"
              "T||102||||http://item.test/item.htm?id=102\r\n");
    // The missing price leaves two separators side by side, 102||||http, and that gap has to count
    // as an empty field or the row would be dropped.
    EXPECT_EQ(parseItemListFile(text), rows);
}

TEST(ItemListFile, removesOnlyTheLeadingBlanksOfTheWholeText) {
    // The bytes A1 A1 are the full-width blank of GBK and are removed together with the plain
    // blanks around them.
    const std::vector<ItemRow> rows = {makeRow(" \xA1\xA1 A", "1", "2", "a"), makeRow(" B", "3", "4", "b")};
    EXPECT_EQ(itemListFileText(rows), "A||1||2||a\r\n B||3||4||b\r\n");
    EXPECT_EQ(itemListFileText({}), "");
}

TEST(ItemListFile, fieldsThatWouldBreakTheLineAreWrittenWithBlanksAndEveryRowComesBack) {
    struct FieldCase {
        const char* name;
        ItemRow row;
        const char* line;  // the row's line in the file, without "\r\n"
    };
    // Each offending byte gives one blank, so a|||b becomes a, two blanks, |b: the first pair is a
    // separator and the third | is harmless. A | at the end of a title is blanked because it would
    // merge with the separator behind it. In \x81| the | is the second half of a character and
    // stays.
    const FieldCase cases[] = {
        {"line feed in the title", makeRow("红色\n帽子", "1", "2.00", "http://a/?id=1"),
         "红色 帽子||1||2.00||http://a/?id=1"},
        {"CR LF in the title", makeRow("a\r\nb", "1", "2", "u"), "a  b||1||2||u"},
        {"|| in the title", makeRow("买一||送一", "1", "2", "u"), "买一  送一||1||2||u"},
        {"||| in the title", makeRow("a|||b", "1", "2", "u"), "a  |b||1||2||u"},
        {"title ending in |", makeRow("a|", "1", "2", "u"), "a ||1||2||u"},
        {"title starting with |", makeRow("|a", "1", "2", "u"), "|a||1||2||u"},
        {"|| and line ends in the other fields", makeRow("t", "1||2", "3\r", "http://a/?x=1||\n"),
         "t||1  2||3 ||http://a/?x=1   "},
        {"a two-byte character ending in | stays", makeRow("\x81|", "1", "2", "u"), "\x81|||1||2||u"},
        {"a field of nothing but separators", makeRow("||", "1", "2", "u"), "  ||1||2||u"},
    };
    std::vector<ItemRow> rows;
    std::string expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The plain row in front keeps the tested row away from the start of the text, where the
        // leading blanks made from a title of || would be trimmed off.
        EXPECT_EQ(itemListFileText({makeRow("x", "0", "0", "u"), c.row}),
                  "x||0||0||u\r\n" + std::string(c.line) + "\r\n");
        rows.push_back(c.row);
    }
    // Read back: one row per collected row, in order, ids intact.
    const std::vector<ItemRow> back = parseItemListFile(itemListFileText(rows));
    ASSERT_EQ(back.size(), rows.size());
    // Case 6, counted from 0, is the one with || inside its id, which comes back as 1, two blanks
    // and 2.
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(back[i].itemId, i == 6 ? "1  2" : "1");
}

struct LineCase {
    const char* name;
    const char* line;
    int rows;
};

const LineCase kLineCases[] = {
    {"four fields", "t||1||p||a", 1},
    {"empty address ends in a separator: three fields", "t||1||p||", 0},
    {"empty first field at the very start", "||1||p||a", 1},
    {"empty field between adjacent separators", "t||||p||a", 1},
    {"title holding || gives five fields", "a||b||1||p||addr", 0},
    {"three fields", "t||1||p", 0},
    {"empty line", "", 0},
    {"separator stepping over a two-byte character ending in |", "\x81|\x81|x||1||p||a", 1},
};

TEST(ItemListFile, keepsExactlyTheLinesOfFourFields) {
    for (const auto& c : kLineCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseItemListFile(std::string(c.line) + "\r\n").size(), static_cast<std::size_t>(c.rows));
    }
    // The two-byte characters stay inside the title.
    EXPECT_EQ(parseItemListFile("\x81|\x81|x||1||p||a").at(0).title, "\x81|\x81|x");
}

TEST(ItemListFile, splitsLinesAtLineFeedsAndDropsTheCarriageReturn) {
    // The first line ends in a bare line feed, the next two in CR LF. The line bad has one field
    // and is skipped without disturbing its neighbours.
    const auto rows = parseItemListFile("a||1||p||x\nbad\r\nb||2||q||y\r\nc||3||r||z");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].address, "x");
    EXPECT_EQ(rows[1].address, "y");
    EXPECT_EQ(rows[2].title, "c");  // the last line without a line feed counts
    EXPECT_EQ(rows[2].address, "z");
}

}  // namespace
}  // namespace kopirel
