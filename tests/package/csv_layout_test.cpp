/*
 * Checks how one item record becomes a row of the package file in the 4.x and 5.x layouts, from
 * the order of the columns to the final bytes. A filled sample record goes through
 * buildPackageRow, whose rows still carry |*| where a quote belongs, and the split row is compared
 * whole. The later tests pass such rows on to packageFileBytes, which adds the header and turns
 * markers into quotes, and read the result back as CSV. Expected texts are GBK, so a Chinese
 * character counts as two bytes.
 */
#include "package/csv_layout.h"

#include <gtest/gtest.h>

#include "core/model.h"
#include "download/item_record.h"
#include "package/package_file.h"
#include "support/package_csv.h"
#include "text/gbk.h"

namespace kopirel {
namespace {

// The 4.x row ends with this prefix, the item id and "&"; the 5.x row has no link column.
constexpr const char* kLinkPrefix = "http://detail.tmall.test/item.htm?id=";
// Stands without markers in 5.x column 43 (counted from 0), so a plain split at commas keeps it
// whole only because it holds none. The 4.x row leaves it out.
constexpr const char* kNoFood =
    "contact:;design_code:;factory:;factory_site:;food_additive:;mix:;period:;plan_storage:;prd_license_no:;"
    "product_date_end:;product_date_start:;stock_date_end:;stock_date_start:;supplier:;";

// Every field holds its own value, so a field in the wrong column shows.
ItemRecord sampleRecord() {
    ItemRecord r;
    r.itemId = "520001";
    r.title = "T";
    r.cid = "123";
    r.sellerCids = "sc";
    r.locationState = "浙江";
    r.locationCity = "杭州";
    r.price = "59.00";
    r.num = "7";
    r.features = "feat";
    r.itemSize = "size";
    r.itemWeight = "weight";
    r.foodSecurity = kNoFood;
    r.validThru = "14";
    r.freightPayer = "2";
    r.emsFee = "ems";
    r.expressFee = "exp";
    r.postFee = "post";
    r.listTime = "2015-06-16 13:05:40";
    r.props = "1:10;";
    r.modified = "mod";
    r.uploadStatus = "200";
    r.hasWarranty = "1";
    r.skuProps = ";";
    // Neither expected row contains this value, so writing the field anywhere would fail the
    // comparison.
    r.skuPropertyNames = "never written";
    r.inputPids = "ip";
    r.inputStr = "is";
    r.outerId = "oi";
    r.propertyAlias = "pa;";
    r.sellPoint = "sp";
    r.description = "<p>desc</p>";
    r.wirelessDescription = "<img>w</img>";
    r.pictureList = "abc:1:0:|;";
    return r;
}

// Splits at each comma without regard to markers, so it fits only rows whose values hold no comma.
// The closing CR LF is cut first, or it would stay on the last field.
std::vector<std::string> splitFields(std::string row) {
    EXPECT_TRUE(row.size() >= 2 && row.substr(row.size() - 2) == "\r\n");
    row.resize(row.size() - 2);
    return gbkSplit(row, ",");
}

// An empty value still gets both markers, so q("") and a bare "" are different expectations.
std::string q(const std::string& value) {
    return "|*|" + value + "|*|";
}

TEST(PackageHeader, holdsTheColumnsOfEachLayoutByteForByte) {
    const std::string h4(kHeader4x);
    EXPECT_EQ(gbkSplit(h4.substr(0, h4.size() - 2), ",").size(), 46u);
    // Four characters of two bytes each and the comma make 9 bytes.
    EXPECT_EQ(h4.substr(0, 9), "宝贝名称,");
    EXPECT_EQ(h4.substr(h4.size() - 12), ",宝贝链接 \r\n");  // the last name keeps its trailing blank
    // Counting raw bytes works because the second byte of a GBK character is never below 0x40, so
    // a line feed cannot be half of one.
    EXPECT_EQ(std::count(h4.begin(), h4.end(), '\n'), 1);

    const std::vector<std::string> lines = gbkSplit(kHeader5x, "\r\n");
    ASSERT_EQ(lines.size(), 4u);  // three lines, each ending in CR LF
    EXPECT_EQ(lines[3], "");
    // 47 commas make 48 fields, one fewer than the 49 of each of the two lines below.
    EXPECT_EQ(lines[0], "version 1.00" + std::string(47, ','));
    EXPECT_EQ(gbkSplit(lines[1], ",").size(), 49u);
    EXPECT_EQ(gbkSplit(lines[2], ",").size(), 49u);
    // Indexes count from 0: the 5.x row puts uploadStatus in column 25 and foodSecurity in column
    // 43.
    EXPECT_EQ(gbkSplit(lines[1], ",")[25], "upload_fail_msg");
    EXPECT_EQ(gbkSplit(lines[2], ",")[43], "食品专项");
    EXPECT_EQ(packageHeader(PackageLayout::V4x), kHeader4x);
    EXPECT_EQ(packageHeader(PackageLayout::V5x), kHeader5x);
}

TEST(BuildPackageRow, layout4xFieldByField) {
    const std::string row = buildPackageRow(sampleRecord(), PackageLayout::V4x, kLinkPrefix);
    EXPECT_EQ(row.substr(0, 11), "|*|T|*|,123");
    // Here the item id appears three times: with markers, bare, and inside the link. The property
    // alias "pa;" gains a second semicolon, which it does not in 5.x.
    const std::vector<std::string> expected = {
        q("T"),
        "123",
        q("sc"),
        "0",
        q("浙江"),
        q("杭州"),
        q("1"),
        "59.00",
        "0",
        "7",
        "14",
        "2",
        "post",
        "ems",
        "exp",
        "",
        "",
        "0",
        "1",
        "1",
        "0",
        "1",
        q("2015-06-16 13:05:40"),
        "",
        q("<p>desc</p>"),
        "",
        q("1:10;"),
        "",
        "",
        "0",
        "0",
        q("mod"),
        "200",
        "",
        "0",
        q("abc:1:0:|;"),
        q(""),
        q(";"),
        q("ip"),
        q("is"),
        q("oi"),
        q("pa;;"),
        "0",
        q("520001"),
        "520001",
        q("http://detail.tmall.test/item.htm?id=520001&"),
    };
    EXPECT_EQ(splitFields(row), expected);
}

TEST(BuildPackageRow, layout5xFieldByField) {
    const std::string row = buildPackageRow(sampleRecord(), PackageLayout::V5x, kLinkPrefix);
    // Differs from 4.x in more than the added columns: column 6 is a bare 1 instead of a marked
    // one, and the item id appears once, bare, in column 36.
    const std::vector<std::string> expected = {
        q("T"),
        "123",
        q("sc"),
        "1",
        q("浙江"),
        q("杭州"),
        "1",
        "59.00",
        "0",
        "7",
        "14",
        "2",
        "post",
        "ems",
        "exp",
        "0",
        "1",
        "1",
        "0",
        q("2015-06-16 13:05:40"),
        q("<p>desc</p>"),
        q("1:10;"),
        "0",
        "0",
        q("mod"),
        "200",
        "",
        "0",
        q("abc:1:0:|;"),
        q(""),
        q(";"),
        q("ip"),
        q("is"),
        q("oi"),
        q("pa;"),
        "0",
        "520001",
        "0",
        "2",
        "",
        "1",
        "0",
        "0",
        kNoFood,
        q("feat"),
        "size",
        "weight",
        q("<img>w</img>"),
        q("sp"),
    };
    EXPECT_EQ(splitFields(row), expected);
}

TEST(PackageFileBytes, turnsMarkersIntoQuotesAndKeepsDoubledQuotesInOneField) {
    ItemRecord record = sampleRecord();
    record.description = "<a href=\"\"x\"\">\"\"q\"\"</a>";  // quotes doubled by the extraction
    for (PackageLayout layout : {PackageLayout::V4x, PackageLayout::V5x}) {
        SCOPED_TRACE(iniCode(layout));
        const std::string bytes = packageFileBytes(layout, buildPackageRow(record, layout, kLinkPrefix));
        const auto rows = test::parsePackageCsv(bytes);
        ASSERT_TRUE(rows.has_value());
        // The parser returns header lines as rows too, so the item is row 2 of a 4.x file and row
        // 4 of a 5.x file.
        const std::size_t headerLines = layout == PackageLayout::V4x ? 1 : 3;
        ASSERT_EQ(rows->size(), headerLines + 1);
        const test::CsvRow& item = rows->back();
        ASSERT_EQ(item.size(), layout == PackageLayout::V4x ? 46u : 49u);
        // The description is column 24 in 4.x and column 20 in 5.x; each doubled quote reads back
        // as a single one.
        EXPECT_EQ(item[layout == PackageLayout::V4x ? 24 : 20], "<a href=\"x\">\"q\"</a>");
        EXPECT_EQ(bytes.find("|*|"), std::string::npos);
    }
    // A marker inside a text reads back as a double quote in its place (extracted titles never
    // hold one); the field stays one field.
    record.title = "A|*|B";
    const auto rows = test::parsePackageCsv(
        packageFileBytes(PackageLayout::V5x, buildPackageRow(record, PackageLayout::V5x, kLinkPrefix)));
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->back().size(), 49u);
    EXPECT_EQ(rows->back()[0], "A\"B");
}

// Whatever bytes a reply puts into any field, every row keeps exactly its 46 or 49 fields on one
// line, each field reads back as one field, and ordinary values are written as they were.
TEST(PackageFileBytes, hostileValuesInAnyFieldKeepTheRowWhole) {
    // What each value reads back as in a quoted text field, in a bare field (numbers, codes) and
    // in a description, whose quotes stand doubled already.
    struct Case {
        const char* name;
        std::string value;
        std::string quoted;
        std::string bare;
        // Differs from the quoted text only for a doubled quote: a description takes it as one
        // quote already doubled, while other fields keep both.
        std::string inDescription;
    };
    // Line breaks and NUL become one blank per byte, so CR LF gives two. "a|*" before a closing
    // marker would read a|*|*| and match one place too early, so its star becomes a blank; a bare
    // field has no such neighbour and keeps it. A lone 0x81 could take the following bar as its
    // second byte, so it becomes "?".
    const std::vector<Case> cases = {
        {"quote", "a\"b", "a\"b", "a\"b", "a\"b"},
        {"doubled quote", "a\"\"b", "a\"\"b", "a\"\"b", "a\"b"},
        {"leading quote", "\"a", "\"a", "\"a", "\"a"},
        {"lone quote", "\"", "\"", "\"", "\""},
        {"CR LF", "a\r\nb", "a  b", "a  b", "a  b"},
        {"LF", "a\nb", "a b", "a b", "a b"},
        {"CR", "a\rb", "a b", "a b", "a b"},
        {"comma", "a,b", "a,b", "a,b", "a,b"},
        {"marker", "a|*|b", "a\"b", "a\"b", "a\"b"},
        {"marker at the ends", "|*|a|*|", "\"a\"", "\"a\"", "\"a\""},
        {"half marker at the end", "a|*", "a| ", "a|*", "a| "},
        {"half marker at the start", "*|a", "*|a", "*|a", "*|a"},
        {"lone lead byte at the end", "a\x81", "a?", "a?", "a?"},
        {"lead byte before a quote", "a\x81\"b", "a?\"b", "a?\"b", "a?\"b"},
        {"NUL", std::string("a\0b", 3), "a b", "a b", "a b"},
        {"0x80 and 0xFF", "a\x80\xFF", "a??", "a??", "a??"},
    };
    // Every string field the record feeds into a row, text and number fields alike.
    const std::vector<std::string ItemRecord::*> fields = {
        &ItemRecord::title,         &ItemRecord::cid,          &ItemRecord::sellerCids,
        &ItemRecord::locationState, &ItemRecord::locationCity, &ItemRecord::price,
        &ItemRecord::num,           &ItemRecord::validThru,    &ItemRecord::freightPayer,
        &ItemRecord::postFee,       &ItemRecord::emsFee,       &ItemRecord::expressFee,
        &ItemRecord::hasWarranty,   &ItemRecord::listTime,     &ItemRecord::description,
        &ItemRecord::props,         &ItemRecord::modified,     &ItemRecord::uploadStatus,
        &ItemRecord::pictureList,   &ItemRecord::skuProps,     &ItemRecord::inputPids,
        &ItemRecord::inputStr,      &ItemRecord::outerId,      &ItemRecord::propertyAlias,
        &ItemRecord::itemId,        &ItemRecord::foodSecurity, &ItemRecord::features,
        &ItemRecord::itemSize,      &ItemRecord::itemWeight,   &ItemRecord::wirelessDescription,
        &ItemRecord::sellPoint,
    };
    // Holds no comma, quote, bar or line break, so it can be recognised unchanged after the round
    // trip.
    const std::string sentinel = "<<field>>";
    for (PackageLayout layout : {PackageLayout::V4x, PackageLayout::V5x}) {
        const std::size_t headerLines = layout == PackageLayout::V4x ? 1 : 3;
        const std::size_t width = layout == PackageLayout::V4x ? 46u : 49u;
        for (auto field : fields) {
            // The columns this field fills, found by a harmless sentinel value.
            ItemRecord probe = sampleRecord();
            probe.*field = sentinel;
            const auto probeRows =
                test::parsePackageCsv(packageFileBytes(layout, buildPackageRow(probe, layout, kLinkPrefix)));
            ASSERT_TRUE(probeRows.has_value());
            // May stay empty, as for sellPoint in 4.x; then only the checks on the whole file and
            // row apply. It may also hold several columns, as for itemId in 4.x.
            std::vector<std::size_t> columns;
            for (std::size_t c = 0; c < probeRows->back().size(); ++c) {
                // Needs the whole field to match, so the 4.x link, which only contains the id, is
                // not listed.
                if (probeRows->back()[c] == sentinel) columns.push_back(c);
            }
            // The probe row holds no "," inside a value, so its raw fields show which are quoted.
            const std::vector<std::string> rawFields =
                splitFields(buildPackageRow(probe, layout, kLinkPrefix));
            const bool inDescription =
                field == &ItemRecord::description || field == &ItemRecord::wirelessDescription;
            for (const Case& test : cases) {
                SCOPED_TRACE(std::string("layout ") + iniCode(layout) + ", " + test.name + ", column " +
                             (columns.empty() ? "-" : std::to_string(columns[0])));
                ItemRecord record = sampleRecord();
                record.*field = test.value;
                const std::string bytes =
                    packageFileBytes(layout, buildPackageRow(record, layout, kLinkPrefix));
                // Covers the whole file, so a stray lead byte that joined a separator or quote
                // would show here as well.
                EXPECT_TRUE(isValidGbk(bytes));
                const auto rows = test::parsePackageCsv(bytes);
                ASSERT_TRUE(rows.has_value());
                // A line break that got through would add a row, and a value that escaped its
                // field would change the width checked next.
                ASSERT_EQ(rows->size(), headerLines + 1);
                ASSERT_EQ(rows->back().size(), width);
                for (std::size_t c : columns) {
                    // Whether a column is quoted is read from the probe row, because the value
                    // under test may itself begin with a marker.
                    const bool bare = !rawFields.at(c).starts_with(std::string(kQuoteMarker));
                    // The description case is decided first, since a description column also
                    // carries markers and would otherwise be held to the quoted text.
                    EXPECT_EQ(rows->back()[c], inDescription ? test.inDescription
                                               : bare        ? test.bare
                                                             : test.quoted);
                }
            }
        }
    }
}

}  // namespace
}  // namespace kopirel
