#include "upload/upload_package.h"

#include <gtest/gtest.h>

#include "download/item_record.h"
#include "package/csv_layout.h"
#include "package/package_file.h"
#include "text/gbk.h"

namespace kopirel {
namespace {

ItemRecord sampleRecord() {
    ItemRecord r;
    r.itemId = "5550001";
    r.title = "纯棉T恤, \"夏季\"款";
    r.cid = "50000671";
    r.locationState = "浙江";
    r.locationCity = "杭州";
    r.price = "59.00";
    r.num = "8";
    r.freightPayer = "1";  // the 5.x code for the seller
    r.postFee = "5.00";
    r.emsFee = "20.00";
    r.expressFee = "10.00";
    r.props = "20000:3271;1627207:28341;";
    r.skuProps = "59.00:5:A1:1627207:28341;20509:28315;69.00:3::1627207:28320;20509:28316;;";
    r.inputPids = "13021751";
    r.inputStr = "T01";
    r.outerId = "SHIRT-1";
    r.propertyAlias = "1627207:28341:天蓝;";
    r.sellPoint = "透气";
    r.description = "<P>好<IMG src=\"\"file:///pk/NAME/T/aa.jpg\"\" align=\"\"middle\"\"></P>";
    r.pictureList = "m1:1:0:|;m2:1:1:|;p1:2:0:1627207:28341|;";
    return r;
}

std::string packageOf(PackageLayout layout, const std::vector<ItemRecord>& records) {
    std::string body;
    for (const ItemRecord& r : records) body += buildPackageRow(r, layout, "http://item.test/item.htm?id=");
    return packageFileBytes(layout, body);
}

TEST(UploadPackage, readsTheRowsKopirelWritesInBothLayouts) {
    for (PackageLayout layout : {PackageLayout::V4x, PackageLayout::V5x}) {
        SCOPED_TRACE(iniCode(layout));
        ItemRecord record = sampleRecord();
        if (layout == PackageLayout::V4x) {
            record.freightPayer = "2";  // the 4.x code for the seller
            record.pictureList = "m1:0:0:|;m2:0:1:|;p1:1:0:1627207:28341|;";
        }
        const UploadPackage package = parseUploadPackage(packageOf(layout, {record, record}), "/pk/NAME");
        ASSERT_TRUE(package.readable);
        EXPECT_EQ(package.layout, layout);
        ASSERT_EQ(package.rows.size(), 2u);
        const UploadRow& row = package.rows[1];
        EXPECT_EQ(row.rowNumber, 2);
        EXPECT_EQ(row.problem, "");
        EXPECT_EQ(row.title, record.title);
        EXPECT_EQ(row.cid, "50000671");
        EXPECT_EQ(row.price, "59.00");
        EXPECT_EQ(row.num, "8");
        EXPECT_EQ(row.locationState, "浙江");
        EXPECT_EQ(row.freightPayer, "seller");
        EXPECT_EQ(row.props, "20000:3271;1627207:28341");
        EXPECT_EQ(row.propertyAlias, "1627207:28341:天蓝");
        EXPECT_EQ(row.outerId, "SHIRT-1");
        EXPECT_EQ(row.sellPoint, layout == PackageLayout::V5x ? "透气" : "");
        EXPECT_EQ(row.description, "<P>好<IMG src=\"file:///pk/NAME/T/aa.jpg\" align=\"middle\"></P>");
        ASSERT_EQ(row.descriptionPictures, std::vector<std::string>{"file:///pk/NAME/T/aa.jpg"});
        ASSERT_EQ(row.skus.size(), 2u);
        EXPECT_EQ(row.skus[0].properties, "1627207:28341;20509:28315");
        EXPECT_EQ(row.skus[1].outerId, "");
        EXPECT_EQ(row.skus[1].quantity, "3");
        ASSERT_EQ(row.mainPictures.size(), 2u);
        EXPECT_EQ(row.mainPictures[1].file, "/pk/NAME/m2.tbi");
        EXPECT_EQ(row.mainPictures[1].position, 1);
        ASSERT_EQ(row.propertyPictures.size(), 1u);
        EXPECT_EQ(row.propertyPictures[0].properties, "1627207:28341");
        EXPECT_EQ(package.rows[0].contentHash, row.contentHash);
    }
}

TEST(UploadPackage, readsWhatASpreadsheetMakesOfThePackage) {
    const std::string written = packageOf(PackageLayout::V5x, {sampleRecord()});
    std::string lfOnly = replaceAll(written, "\r\n", "\n");
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"LF line ends", lfOnly},
        {"blank lines between and after rows", replaceAll(written, "\r\n", "\r\n\r\n")},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + gbkToUtf8(written)},
    };
    const UploadRow expected = parseUploadPackage(written, "/pk/NAME").rows.at(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UploadPackage package = parseUploadPackage(c.bytes, "/pk/NAME");
        ASSERT_EQ(package.rows.size(), 1u);
        EXPECT_EQ(package.rows[0].title, expected.title);
        EXPECT_EQ(package.rows[0].description, expected.description);
        EXPECT_EQ(package.rows[0].contentHash, expected.contentHash);
    }
}

TEST(UploadPackage, aRowWithTheWrongFieldCountIsNamedNotGuessed) {
    std::string bytes = packageOf(PackageLayout::V5x, {sampleRecord()});
    bytes += "only,three,fields\r\n";
    const UploadPackage package = parseUploadPackage(bytes, "/pk/NAME");
    ASSERT_EQ(package.rows.size(), 2u);
    EXPECT_NE(package.rows[1].problem, "");
    EXPECT_FALSE(parseUploadPackage("no,header\r\n", "/pk").readable);
}

TEST(UploadPackage, quotedFieldsKeepCommasQuotesAndLineEnds) {
    const auto records = readCsvRecords("a,\"b,\"\"c\"\"\r\nd\",e\n\nf\r\n");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], (std::vector<std::string>{"a", "b,\"c\"\r\nd", "e"}));
    EXPECT_EQ(records[1], std::vector<std::string>{"f"});
}

TEST(UploadPackage, columnsComeFromTheLayoutHeaders) {
    EXPECT_EQ(packageColumnIndex(PackageLayout::V4x, PackageColumn::Title), 0);
    EXPECT_EQ(packageColumnIndex(PackageLayout::V4x, PackageColumn::NumericId), 44);
    EXPECT_EQ(packageColumnIndex(PackageLayout::V4x, PackageColumn::SellPoint), -1);
    EXPECT_EQ(packageColumnIndex(PackageLayout::V5x, PackageColumn::Pictures), 28);
    EXPECT_EQ(packageColumnIndex(PackageLayout::V5x, PackageColumn::SellPoint), 48);
}

}  // namespace
}  // namespace kopirel
