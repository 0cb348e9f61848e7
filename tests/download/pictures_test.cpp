#include "download/pictures.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>

#include "download/md5.h"
#include "download/pattern_search.h"
#include "download/picture_type.h"
#include "item_test_support.h"
#include "support/fake_marketplace.h"
#include "web/http_global.h"
#include "web/timed_request.h"

namespace kopirel {
namespace {

namespace fs = std::filesystem;
using test::FakeMarketplace;

// An unreadable file marks the test as failed and names the path, but the caller carries on with
// the bytes it got.
std::string fileBytes(const fs::path& path) {
    std::string bytes;
    EXPECT_TRUE(readFileWhole(path, bytes)) << path;
    return bytes;
}

// Paths are relative to root and kept in a set, so neither the temporary folder's name nor the
// iteration order matters. Directories are left out, so an empty folder goes unnoticed; a missing
// root throws.
std::set<std::string> filesUnder(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).string());
    }
    return files;
}

// Counts occurrences, not lines, so the part looked for must appear at most once in a log line.
std::size_t linesContaining(const std::string& log, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++count;
    return count;
}

class PictureTest : public test::ItemTest {
protected:
    static void SetUpTestSuite() { initHttpGlobal(); }
    // Request threads finish before the process tears down the runner they report to.
    static void TearDownTestSuite() { waitForRequestThreads(std::chrono::seconds(10)); }

    // The picture folder lies one level below the temporary root, so that a file written outside
    // it still lands where a test can see it.
    PictureTest() {
        std::string pattern = (fs::temp_directory_path() / "kopirel-pictures-XXXXXX").string();
        // mkdtemp writes the final name over the six X characters, hence the writable buffer.
        root = mkdtemp(pattern.data());
        pictureFolder = (root / "csv1450000000").string();
        fs::create_directory(pictureFolder);
    }
    ~PictureTest() override {
        std::error_code ignored;
        // The overload with an error code is used because an exception leaving a destructor would
        // end the whole test run.
        fs::remove_all(root, ignored);
    }

    // The address of a market picture without "http://", as group 1 of a pass finds it.
    std::string address(const FakeMarketplace& market, const std::string& name) const {
        return market.pictureAddress(name).substr(7);
    }
    // The quotes are doubled, as in a record's description after extraction.
    std::string imgTag(const FakeMarketplace& market, const std::string& name) const {
        return "<IMG src=\"\"" + market.pictureAddress(name) + "\"\" align=\"\"absmiddle\"\">";
    }
    std::string storedName(const FakeMarketplace& market, const std::string& name,
                           const std::string& type) const {
        return md5Hex(address(market, name), true) + "." + type;
    }

    fs::path root;
    std::string pictureFolder;
    PatternSearch search;
};

TEST_F(PictureTest, failurePoliciesAgainstThePictureHost) {
    struct Picture {
        const char* name;
        const char* storedType;  // nullptr: the download fails
        bool failsEvenAgain;
    };
    const Picture pictures[] = {
        {"good.jpg", "jpg", false},
        {"good.png", "png", false},
        {"placeholder.gif", nullptr, true},
        {"error404.jpg", nullptr, true},
        {"empty.jpg", nullptr, true},
        {"again.gif", nullptr, false},  // the placeholder first, a JPEG from the second request on
        {"flaky.jpg", "jpg", false},    // empty from the request object, good from the runner's retry
        {"unknown.bin", "123456789A.JPG", false},
        {"slow.jpg", "jpg", false},
    };
    for (FailPolicy policy : {FailPolicy::Keep, FailPolicy::Delete, FailPolicy::Retry}) {
        SCOPED_TRACE("policy " + iniCode(policy));
        FakeMarketplace market;
        market.setSlowDelay(std::chrono::milliseconds(100));
        market.setPictureSequence("again.gif",
                                  {FakeMarketplace::placeholderGifBytes(), FakeMarketplace::jpgBytes()});
        settings.setDescPictureFailPolicy(policy);
        fs::remove_all(pictureFolder);
        fs::create_directory(pictureFolder);

        ItemRecord record;
        record.title = "My Item.";
        for (const auto& p : pictures) record.description += imgTag(market, p.name);
        OperationLog policyLog([] { return std::string("T"); });
        downloadDescriptionPictures(record, search, 2, 3,
                                    DownloadContext{settings, policyLog, 9, pictureFolder});

        const fs::path titleFolder = fs::path(pictureFolder) / "MyItem";
        std::string expected;
        std::set<std::string> expectedFiles;
        for (const auto& p : pictures) {
            SCOPED_TRACE(p.name);
            std::string src;
            if (p.storedType != nullptr) {
                const std::string stored = storedName(market, p.name, p.storedType);
                src = "file://" + (titleFolder / stored).string();
                expectedFiles.insert("MyItem/" + stored);
            } else if (policy == FailPolicy::Retry && !p.failsEvenAgain) {
                const std::string stored = storedName(market, p.name, "jpg");
                src = "file://" + (titleFolder / stored).string();
                expectedFiles.insert("MyItem/" + stored);
            } else if (policy == FailPolicy::Keep) {
                src = market.pictureAddress(p.name);
            }
            expected += "<IMG src=\"\"" + src + "\"\" align=\"\"absmiddle\"\">";
        }
        EXPECT_EQ(record.description, expected);
        EXPECT_EQ(filesUnder(pictureFolder), expectedFiles);
        EXPECT_EQ(fileBytes(titleFolder / storedName(market, "good.jpg", "jpg")),
                  FakeMarketplace::jpgBytes());
        EXPECT_EQ(fileBytes(titleFolder / storedName(market, "unknown.bin", "123456789A.JPG")),
                  FakeMarketplace::unknownBytes());

        const std::string text = policyLog.text();
        EXPECT_EQ(linesContaining(text, "T 线程：2  正在下载第:3/9 个宝贝 描述图片 "), 9u);
        EXPECT_NE(text.find("T 线程：2  正在下载第:3/9 个宝贝 描述图片 1/9\r\n"), std::string::npos);
        EXPECT_EQ(linesContaining(text, "个宝贝 描述图片 字节集为0 已经删除 "),
                  policy == FailPolicy::Delete ? 4u : 0u);
        EXPECT_EQ(linesContaining(text, "个宝贝 描述图片 字节集为0 正在重新下载 "),
                  policy == FailPolicy::Retry ? 4u : 0u);
        if (policy != FailPolicy::Keep) {
            const std::string line =
                "T 线程：2  第:3/9 个宝贝 描述图片 字节集为0 " +
                std::string(policy == FailPolicy::Delete ? "已经删除 3/9" : "正在重新下载 3/9") + "\r\n";
            EXPECT_NE(text.find(line), std::string::npos) << text;
        }
        // Pass 1 removes a picture that failed again without a line of its own.
        EXPECT_EQ(linesContaining(text, "重新下载失败"), 0u);

        // Empty first answers and unknown types are fetched a second time by the runner.
        EXPECT_EQ(market.pictureRequests("good.jpg"), 1u);
        EXPECT_EQ(market.pictureRequests("empty.jpg"), policy == FailPolicy::Retry ? 4u : 2u);
        EXPECT_EQ(market.pictureRequests("unknown.bin"), 2u);
        EXPECT_EQ(market.pictureRequests("placeholder.gif"), policy == FailPolicy::Retry ? 2u : 1u);
    }
}

TEST_F(PictureTest, wirelessAndBackgroundPassesAndTheirReferences) {
    FakeMarketplace market;
    settings.setDescPictureFailPolicy(FailPolicy::Retry);
    ItemRecord record;
    record.title = "T";
    record.description = "<table background=\"\"" + market.pictureAddress("good.gif") +
                         "\"\"><td background=\"\"" + market.pictureAddress("empty.jpg") + "\"\">";
    record.wirelessDescription = "<img>" + market.pictureAddress("good.png") + "</img><img>" +
                                 market.pictureAddress("placeholder.gif") + "</img>";
    downloadDescriptionPictures(record, search, 1, 4, context(5, pictureFolder));

    const std::string titleFolder = pictureFolder + "/T/";
    EXPECT_EQ(record.wirelessDescription,
              "<img>" + titleFolder + storedName(market, "good.png", "png") + "</img><img></img>");
    EXPECT_EQ(record.description, "<table background=\"\"file://" + titleFolder +
                                      storedName(market, "good.gif", "gif") +
                                      "\"\"><td background=\"\"\"\">");
    // Only the background pass reports a picture that failed its retry.
    EXPECT_EQ(linesContaining(log.text(), "重新下载失败===已经删除图片"), 1u);
    EXPECT_NE(
        log.text().find("T 线程：1  第:4/5 个宝贝 描述图片 字节集为0 重新下载失败===已经删除图片 2/2\r\n"),
        std::string::npos);
}

TEST_F(PictureTest, taobaoSpaceOnlySkipsOtherHosts) {
    FakeMarketplace market;
    market.setPicture("taobao.jpg", FakeMarketplace::jpgBytes());
    settings.setDescPictureMode(DescPictureMode::TaobaoSpaceOnly);
    ItemRecord record;
    record.title = "T";
    record.description = imgTag(market, "good.jpg") + imgTag(market, "taobao.jpg");
    downloadDescriptionPictures(record, search, 1, 1, context(1, pictureFolder));

    EXPECT_EQ(record.description, imgTag(market, "good.jpg") + "<IMG src=\"\"file://" + pictureFolder +
                                      "/T/" + storedName(market, "taobao.jpg", "jpg") +
                                      "\"\" align=\"\"absmiddle\"\">");
    EXPECT_EQ(market.pictureRequests("good.jpg"), 0u);
    EXPECT_NE(log.text().find("T 线程：1  正在下载第:1/1 个宝贝 描述图片 1/2  非淘宝空间图片 已跳过\r\n"),
              std::string::npos);
    EXPECT_NE(log.text().find("T 线程：1  正在下载第:1/1 个宝贝 描述图片 2/2\r\n"), std::string::npos);
}

// An address plays three roles here: its written form gives the file name, its decoded form goes
// into the request, and its replacement in the text ignores case.
TEST_F(PictureTest, addressesWithEntitiesAndMixedCase) {
    FakeMarketplace market;
    ItemRecord record;
    record.title = "T";
    const std::string withEntity = market.pictureAddress("good.jpg") + "?a=1&amp;b=2";
    std::string upper = withEntity;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    // The upper-case copy stands in a link, where it starts no download of its own; it changes
    // only because the replacement covers the whole description.
    record.description = "<img src=\"\"" + withEntity + "\"\"><a href=\"\"" + upper + "\"\">x</a>";
    downloadDescriptionPictures(record, search, 1, 1, context(1, pictureFolder));

    // The hash covers the address as written, "&amp;" included. Hashing the decoded form would
    // give another file name.
    const std::string stored = md5Hex(withEntity.substr(7), true) + ".jpg";
    const std::string local = "file://" + pictureFolder + "/T/" + stored;
    EXPECT_EQ(record.description, "<img src=\"\"" + local + "\"\"><a href=\"\"" + local + "\"\">x</a>");
    ASSERT_EQ(market.server().requests().size(), 1u);
    // The entity is resolved for the request only: "?a=1&amp;b=2" is sent as "?a=1&b=2".
    EXPECT_EQ(market.server().requests()[0].target(), "/pic/good.jpg?a=1&b=2");
}

TEST_F(PictureTest, nothingIsWrittenOutsideThePictureFolder) {
    FakeMarketplace market;
    // Each title tries to leave the folder in its own way: by dots, an absolute path, backslashes
    // or percent codes. The names left are "", "", "escape", "etcx", "ab" and "2e2e2fup".
    for (const char* title : {"... ...", "..", "../../escape", "/etc/x", "a\\..\\b", "%2e%2e%2fup"}) {
        SCOPED_TRACE(title);
        ItemRecord record;
        record.title = title;
        record.itemId = "1";
        record.description = imgTag(market, "good.jpg");
        downloadDescriptionPictures(record, search, 1, 1, context(1, pictureFolder));
        // Shows that the picture really was stored and replaced; without this, a run that wrote
        // nothing could pass the first folder check below.
        EXPECT_EQ(record.description.find("http://"), std::string::npos);
    }
    // Everything landed inside the picture folder; a title of dots and blanks puts its pictures
    // straight into it.
    std::set<std::string> top;
    for (const auto& entry : fs::directory_iterator(root)) top.insert(entry.path().filename().string());
    EXPECT_EQ(top, std::set<std::string>{"csv1450000000"});
    const std::string stored = storedName(market, "good.jpg", "jpg");
    // Six titles give five files, because "... ..." and ".." both leave an empty name and so write
    // the same file.
    EXPECT_EQ(filesUnder(pictureFolder), (std::set<std::string>{stored, "escape/" + stored, "etcx/" + stored,
                                                                "ab/" + stored, "2e2e2fup/" + stored}));
}

// Follows one reply through all the stages: reading, extraction, description pictures, main
// pictures. The file names at the end must fit the texts that extraction produced.
TEST_F(PictureTest, messyReplyFromFetchToFiles) {
    FakeMarketplace market;
    const std::string host = market.pictureAddress("").substr(7, market.pictureAddress("").size() - 7 - 5);
    std::string reply = test::readTestData("download/item_messy_texts.xml");
    for (auto at = reply.find("{HOST}"); at != std::string::npos; at = reply.find("{HOST}"))
        reply.replace(at, 6, host);
    const XmlReader reader = loaded(reply);
    ItemRow row;
    row.itemId = "5";
    ItemRecord record = extractItemRecord(reader, row, 1, 1, context(1, pictureFolder));
    // The title must come through unchanged: it shortens to an empty folder name, and the expected
    // paths below therefore have no title folder.
    ASSERT_EQ(record.title, "... ...");
    const std::string http = "http://" + host + "/pic/";
    EXPECT_EQ(record.description, "<p>\"\"新品\"\"， 热卖， &amp;amp; 包邮</p><IMG src=\"\"" + http +
                                      "good.jpg?w=750&amp;amp;h=1000\"\" />，<img alt=\"\"a，b\"\" src=\"\"" +
                                      http + "good.png\"\"><img src=\"\"" + http +
                                      "empty.jpg\"\"><table background=\"\"" + http +
                                      "missing.gif\"\"><a href=\"\"http://item.example/1\"\">");
    EXPECT_EQ(record.wirelessDescription,
              "<wapDesc><img>" + http + "good.gif</img><txt>\"\"一\"\"，二\n三</txt></wapDesc>");

    downloadDescriptionPictures(record, search, 1, 1, context(1, pictureFolder));
    downloadMainPictures(record, reader, 1, 1, context(1, pictureFolder));

    // The stored name is built from the address as the record holds it, with "&amp;amp;" still in
    // it, while the request checked further down carries a single "&".
    const std::string jpg = md5Hex(host + "/pic/good.jpg?w=750&amp;amp;h=1000", true) + ".jpg";
    const std::string png = md5Hex(host + "/pic/good.png", true) + ".png";
    const std::string gif = md5Hex(host + "/pic/good.gif", true) + ".gif";
    const std::string local = "file://" + pictureFolder + "/";
    // The two pictures that fail leave empty attributes under policy 3, which the base fixture
    // sets. The link to a page is no picture and keeps its address.
    EXPECT_EQ(record.description,
              "<p>\"\"新品\"\"， 热卖， &amp;amp; 包邮</p><IMG src=\"\"" + local + jpg +
                  "\"\" />，<img alt=\"\"a，b\"\" src=\"\"" + local + png +
                  "\"\"><img src=\"\"\"\"><table background=\"\"\"\"><a href=\"\"http://item.example/1\"\">");
    EXPECT_EQ(record.wirelessDescription,
              "<wapDesc><img>" + pictureFolder + "/" + gif + "</img><txt>\"\"一\"\"，二\n三</txt></wapDesc>");
    // One entry is a 32-character name plus ":1:0:|;", which is 7 characters, so the list holds
    // exactly one main picture.
    ASSERT_EQ(record.pictureList.size(), 32u + 7u);
    // Looking from root also catches files outside the picture folder. The name in the list leads
    // to the .tbi file, though the list itself omits the extension.
    EXPECT_EQ(filesUnder(root),
              (std::set<std::string>{"csv1450000000/" + jpg, "csv1450000000/" + png, "csv1450000000/" + gif,
                                     "csv1450000000/" + record.pictureList.substr(0, 32) + ".tbi"}));
    EXPECT_EQ(fileBytes(fs::path(pictureFolder) / jpg), FakeMarketplace::jpgBytes());
    bool sawEntityFreeAddress = false;
    for (const auto& request : market.server().requests()) {
        sawEntityFreeAddress |= request.target() == "/pic/good.jpg?w=750&h=1000";
    }
    EXPECT_TRUE(sawEntityFreeAddress);
    // Two pictures failed, but the line comes once: empty.jpg belongs to the image pass, which
    // stays silent, and missing.gif is the only background, hence 1/1.
    EXPECT_EQ(linesContaining(log.text(), "重新下载失败===已经删除图片 1/1\r\n"), 1u);
}

// A write error must not stop the item: both calls return normally and the failure shows only in
// the log and in the unchanged record.
TEST_F(PictureTest, unwritableFoldersAreLoggedAndNeverFailTheItem) {
    FakeMarketplace market;
    const std::string blocked = (root / "plain-file").string();
    ASSERT_TRUE(writeFileWhole(blocked, "x"));
    const std::string folder = blocked + "/csv1";  // a folder below a file cannot exist

    ItemRecord record;
    record.title = "T";
    record.description = imgTag(market, "good.jpg");
    downloadDescriptionPictures(record, search, 3, 2, context(4, folder));
    XmlReader reader = loaded(test::itemElementsReply(
        "<item_imgs><item_img><url>" + market.pictureAddress("good.jpg") + "</url></item_img></item_imgs>"));
    downloadMainPictures(record, reader, 3, 2, context(4, folder));

    // A picture that is not on disk is never named: the description keeps the remote address
    // and the picture list gets no entry (the package would name a missing file otherwise).
    EXPECT_NE(record.description.find(market.pictureAddress("good.jpg")), std::string::npos);
    EXPECT_EQ(record.pictureList, "");
    const std::string text = log.text();
    EXPECT_NE(text.find("T 线程：3  第:2/4 个宝贝 图片文件夹创建失败：" + folder + "/T\r\n"),
              std::string::npos)
        << text;
    // One line comes from the description picture and one from the main picture.
    EXPECT_EQ(linesContaining(text, " 个宝贝 图片文件写入失败：" + folder + "/"), 2u);

    // Without a picture folder nothing is written anywhere.
    record.description = imgTag(market, "good.jpg");
    downloadDescriptionPictures(record, search, 3, 2, context(4, ""));
    // With an empty folder the path begins at the title, "/T/". The colon directly before it keeps
    // the two earlier failures, whose paths start elsewhere, out of the count.
    EXPECT_EQ(linesContaining(log.text(), " 个宝贝 图片文件写入失败：/T/"), 1u);
}

TEST_F(PictureTest, mainAndSalePropertyEntriesForBothLayouts) {
    FakeMarketplace market;
    std::string elements = "<item_imgs>";
    for (const char* name : {"good.jpg", "empty.jpg", "error404.jpg"}) {
        elements += "<item_img><url>" + market.pictureAddress(name) + "</url></item_img>";
    }
    elements += "</item_imgs><prop_imgs>";
    elements += "<prop_img><properties>1627207:28341</properties><url>" + market.pictureAddress("good.png") +
                "</url></prop_img>";
    elements += "<prop_img><properties>1627207:3232483</properties><url>" +
                market.pictureAddress("gone.jpg") + "</url></prop_img></prop_imgs>";
    const XmlReader reader = loaded(test::itemElementsReply(elements));

    struct Case {
        PackageLayout packageLayout;
        bool layout4xChosen;
        std::vector<std::string> codes;
    };
    const Case cases[] = {
        {PackageLayout::V5x,
         false,
         {":1:0:|;", ":1:1:|;", ":1:2:|;", ":2:0:1627207:28341|;", ":2:0:1627207:3232483|;"}},
        {PackageLayout::V4x,
         true,
         {":0:0:|;", ":0:1:|;", ":0:2:|;", ":1:0:1627207:28341|;", ":1:0:1627207:3232483|;"}},
        // The main pictures follow the applied layout, the sale-property pictures the radio button.
        {PackageLayout::V5x,
         true,
         {":1:0:|;", ":1:1:|;", ":1:2:|;", ":1:0:1627207:28341|;", ":1:0:1627207:3232483|;"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(iniCode(c.packageLayout));
        fs::remove_all(pictureFolder);
        fs::create_directory(pictureFolder);
        settings.setPackageLayout(c.packageLayout);
        settings.setLayout4xChosen(c.layout4xChosen);
        ItemRecord record;
        record.title = "T";
        record.itemId = "42";
        record.pictureList = "left over";
        downloadMainPictures(record, reader, 1, 2, context(3, pictureFolder));
        downloadSalePropertyPictures(record, reader, 1, 2, context(3, pictureFolder));

        std::vector<std::string> names;
        std::string rest = record.pictureList;
        for (const auto& code : c.codes) {
            ASSERT_GE(rest.size(), 32u + code.size());
            EXPECT_EQ(rest.substr(32, code.size()), code);
            names.push_back(rest.substr(0, 32));
            rest = rest.substr(32 + code.size());
        }
        EXPECT_EQ(rest, "");
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
        const std::string expectedBytes[] = {FakeMarketplace::jpgBytes(), "", FakeMarketplace::error404Page(),
                                             FakeMarketplace::pngBytes()};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(fileBytes(fs::path(pictureFolder) / (names[i] + ".tbi")), expectedBytes[i]) << i;
        }
        // A picture the host does not have still gets its file: the host's error page.
        EXPECT_NE(fileBytes(fs::path(pictureFolder) / (names[4] + ".tbi")).find("404"), std::string::npos);
    }
    const std::string text = log.text();
    EXPECT_NE(text.find("T  开始下载 第：2/3  个宝贝   宝贝主图数据！\r\n"
                        "T  正在下载 第：1/3  张 宝贝主图数据... \r\n"
                        "T  正在下载 第：2/3  张 宝贝主图数据... \r\n"
                        "T  正在下载 第：3/3  张 宝贝主图数据... \r\n"
                        "T  下载完毕 第：2/3  个宝贝   宝贝主图数据！\r\n"
                        "T  开始下载 第：2/3  个宝贝   销售属性图片数据！\r\n"
                        "T  正在下载 第：1/2  张 销售属性图片数据... \r\n"
                        "T  正在下载 第：2/2  张 销售属性图片数据... \r\n"
                        "T  下载完毕 第：2/3  个宝贝   销售属性图片数据！\r\n"),
              std::string::npos)
        << text;
}

// Each picture is written while the next one is fetched; a stop at the safe point before a
// picture still writes and lists the one fetched before it, and fetches nothing more.
TEST_F(PictureTest, aStopBetweenPicturesKeepsEveryFetchedPictureWrittenAndListed) {
    FakeMarketplace market;
    std::string elements = "<item_imgs>";
    for (const char* name : {"good.jpg", "good.png", "good.gif"}) {
        elements += "<item_img><url>" + market.pictureAddress(name) + "</url></item_img>";
    }
    const XmlReader reader = loaded(test::itemElementsReply(elements + "</item_imgs>"));
    // Three pictures are offered, so the values run from a stop before the first one to no stop at
    // all.
    for (const int allowed : {0, 1, 2, 3}) {
        SCOPED_TRACE(allowed);
        fs::remove_all(pictureFolder);
        fs::create_directory(pictureFolder);
        ItemRecord record;
        record.title = "T";
        record.itemId = "42";
        DownloadContext stopping = context(3, pictureFolder);
        // The fixture's log keeps growing over the four rounds, so only the lines added in this
        // round are counted.
        const std::size_t linesBefore = linesContaining(log.text(), "张 宝贝主图数据... ");
        int safePoints = 0;
        // Says yes the first allowed times and no from then on. With 2, the checks give yes, yes,
        // no: two pictures are fetched and the third is not.
        stopping.proceed = [&safePoints, allowed] { return safePoints++ < allowed; };
        downloadMainPictures(record, reader, 1, 2, stopping);

        std::string expectedCodes;
        for (int i = 0; i < allowed; ++i) expectedCodes += ":1:" + std::to_string(i) + ":|;";
        std::string codes;
        std::set<std::string> listedFiles;
        // Walks the list entry by entry: 32 characters of name, then the code up to and including
        // "|;". For the first entry, at is 0 and end is 32 + 7 = 39.
        for (std::size_t at = 0; at + 32 <= record.pictureList.size();) {
            listedFiles.insert(record.pictureList.substr(at, 32) + ".tbi");
            const std::size_t end = record.pictureList.find("|;", at) + 2;
            codes += record.pictureList.substr(at + 32, end - at - 32);
            at = end;
        }
        EXPECT_EQ(codes, expectedCodes);
        // Equality works both ways: no entry without its file and no file without its entry. With
        // allowed at 0 both sides are empty.
        EXPECT_EQ(filesUnder(pictureFolder), listedFiles);
        EXPECT_EQ(linesContaining(log.text(), "张 宝贝主图数据... ") - linesBefore,
                  static_cast<std::size_t>(allowed));
    }
}

// The list is cleared even when the reply has no pictures; otherwise the item would carry the
// entries of an earlier run.
TEST_F(PictureTest, itemWithoutPicturesHasAnEmptyList) {
    const XmlReader reader = loaded(test::itemElementsReply("<title>x</title>"));
    ItemRecord record;
    record.pictureList = "old";
    downloadMainPictures(record, reader, 1, 1, context(1, pictureFolder));
    downloadSalePropertyPictures(record, reader, 1, 1, context(1, pictureFolder));
    EXPECT_EQ(record.pictureList, "");
    EXPECT_TRUE(filesUnder(pictureFolder).empty());
}

TEST(UniquePictureStamp, neverRepeatsAcrossThreads) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    std::vector<std::vector<std::int64_t>> stamps(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, because the loop changes t while the threads are
        // already running.
        threads.emplace_back([&, t] {
            // Each thread appends only to its own list, and the outer vector has its full size
            // beforehand, so no lock is needed.
            for (int i = 0; i < kPerThread; ++i) stamps[t].push_back(uniquePictureStamp());
        });
    }
    // The lists may be read only after every thread has finished.
    for (auto& thread : threads) thread.join();
    std::set<std::int64_t> all;
    for (const auto& list : stamps) {
        // Within a thread the stamps must not go backwards. Equal neighbours would pass this
        // check, but the set below would then come out too small.
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
        all.insert(list.begin(), list.end());
    }
    // 4 × 2000 stamps must give 8000 different values; a single repeat, within a thread or between
    // two, makes the set smaller.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));
}

}  // namespace
}  // namespace kopirel
