// Publishing through the schema methods against the simulator's shop: the rule documents'
// categories, the check before submit, the seller's answers per category, cascading values,
// updates of edited rows, and the old interface beside it.

#include <gtest/gtest.h>

#include <map>

#include "text/native_path.h"
#include "upload/category_answers.h"
#include "upload/upload_journal.h"
#include "upload_rig.h"

namespace kopirel {
namespace {

using test::ShopRig;

std::string utf8(const std::string& gbk) {
    return gbkToUtf8(gbk);
}

// What kept rows from going up: the first failure's reason, else why the run stopped.
std::string whyNot(const UploadReport& report) {
    return report.failures.empty() ? report.stopReason : report.failures[0].reason;
}

const JsonValue* itemTitled(const JsonValue& shop, const std::string& gbkTitle) {
    for (const JsonValue& item : shop["items"].items())
        if (item.at("params/title").text() == utf8(gbkTitle)) return &item;
    return nullptr;
}

void rewrite(const std::string& path, const std::string& from, const std::string& to) {
    std::string csv;
    ASSERT_TRUE(readFileWhole(nativePath(path), csv));
    ASSERT_NE(csv.find(from), std::string::npos) << from;
    ASSERT_TRUE(writeFileWhole(nativePath(path), replaceAll(csv, from, to)));
}

// The package's values arrive through alibaba.item.publish.submit, pictures by their picture-space
// addresses; the same package again adds nothing, and an edited one updates the changed items.
TEST(PublishToShop, rowsArriveThroughTheSchemaMethodsAndEditsUpdateThem) {
    ShopRig rig({});
    ASSERT_TRUE(rig.authorize(rig.login("seller1")).ok);
    const auto written = test::writeTestPackage(rig.packages, "schema", 3, PackageLayout::V5x);
    const UploadReport first = rig.upload(written.path);
    ASSERT_EQ(first.uploaded, 3) << whyNot(first);
    EXPECT_EQ(rig.sim.counter("add"), 0);

    JsonValue shop = rig.shopItems();
    ASSERT_EQ(shop["items"].items().size(), 3u);
    for (const ItemRecord& r : written.records) {
        SCOPED_TRACE(r.outerId);
        const JsonValue* item = itemTitled(shop, r.title);
        ASSERT_NE(item, nullptr);
        const JsonValue& params = (*item)["params"];
        EXPECT_EQ(params["published_by"].text(), "schema");
        EXPECT_EQ(params["price"].text(), r.price);
        EXPECT_EQ(params["num"].text(), "9");
        EXPECT_EQ(params["outer_id"].text(), r.outerId);
        EXPECT_NE(params["props"].text().find("1627207:28341"), std::string::npos) << params["props"].text();
        const std::string id = r.outerId.substr(4);
        EXPECT_EQ(params["sku_prices"].text(), r.price + "," + std::to_string(11 + std::stoi(id)) + ".00");
        EXPECT_EQ(params["sku_quantities"].text(), "4,5");
        EXPECT_EQ(params["sku_properties"].text(), "1627207:28341,1627207:28320");
        const std::string desc = params["desc"].text();
        EXPECT_EQ(desc.find("file://"), std::string::npos) << desc;
        const std::size_t at = desc.find("/space/");
        ASSERT_NE(at, std::string::npos) << desc;
        const std::string spaced = desc.substr(at + 7, desc.find('"', at) - at - 7);
        EXPECT_EQ(shop.at("picture_space")[spaced].text(), md5Hex(test::testPicture("desc" + id)));
        EXPECT_EQ(item->at("images")["0"].text(), md5Hex(test::testPicture("m1" + id)));
        EXPECT_EQ(item->at("images")["1"].text(), md5Hex(test::testPicture("m2" + id)));
        EXPECT_EQ(item->at("prop_images")["1627207:28341"].text(), md5Hex(test::testPicture("prop" + id)));
    }

    const UploadReport again = rig.upload(written.path);
    EXPECT_EQ(again.uploadedBefore, 3);
    EXPECT_EQ(again.uploaded + again.updated + again.failed, 0);

    // Row 1: a new price and stock only (a fast update); row 2: a new title (the whole item).
    rewrite(written.path, ",11.50,", ",12.80,");
    rewrite(written.path, "11.50:4:S1a", "12.80:7:S1a");
    const std::string newTitle = "测试宝贝 2 号 改版";
    rewrite(written.path, written.records[1].title.substr(0, 13), newTitle);
    const UploadReport edited = rig.upload(written.path);
    EXPECT_EQ(edited.updated, 2) << whyNot(edited);
    EXPECT_EQ(edited.uploaded, 0);
    EXPECT_EQ(edited.uploadedBefore, 1);
    ASSERT_EQ(edited.updatedRows.size(), 2u);
    EXPECT_EQ(edited.updatedRows[0].reason, kUpdatedText);

    shop = rig.shopItems();
    ASSERT_EQ(shop["items"].items().size(), 3u);
    const JsonValue* one = itemTitled(shop, written.records[0].title);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->at("params/price").text(), "12.80");
    EXPECT_EQ(one->at("params/sku_quantities").text(), "7,5");
    EXPECT_EQ(one->at("params/num").text(), "12");
    EXPECT_EQ(rig.sim.counter("fastupdate"), 1);
    EXPECT_EQ(rig.sim.counter("edit.submit"), 1);
    bool retitled = false;
    for (const JsonValue& item : shop["items"].items())
        retitled = retitled || item.at("params/title").text().starts_with(utf8(newTitle));
    EXPECT_TRUE(retitled);
    // Updated once: the next upload finds nothing to do.
    const UploadReport settled = rig.upload(written.path);
    EXPECT_EQ(settled.uploadedBefore, 3);
    EXPECT_EQ(settled.updated, 0);
}

// A document that breaks a rule never leaves: the failure names the field by its name in the rule
// document, the rule and the value.
TEST(PublishToShop, aRowThatBreaksARuleIsRefusedBeforeItIsSent) {
    ShopRig rig({});
    ASSERT_TRUE(rig.authorize(rig.login("seller2")).ok);
    const auto written =
        test::writeTestPackage(rig.packages, "rules", 2, PackageLayout::V5x, [](ItemRecord& r, int n) {
            if (n == 2)
                r.title =
                    "这是一个非常非常长的宝贝标题用来超过平台六十字节的上限啊啊啊啊啊";  // 32 characters
        });
    const UploadReport report = rig.upload(written.path);
    EXPECT_EQ(report.uploaded, 1);
    ASSERT_EQ(report.failed, 1);
    EXPECT_NE(report.failures[0].reason.find("宝贝标题：最多60字节（现在64字节）"), std::string::npos)
        << report.failures[0].reason;
    EXPECT_EQ(rig.sim.counter("submit"), 1);  // only the good row went out
}

// A category with a required field no package fills: its rows wait for the seller's answers, which
// the questions file asks for; answered once, they go up and the answers stay in the home.
TEST(PublishToShop, anAnsweredCategoryGoesUpAndItsAnswersAreKept) {
    ShopRig rig({});
    ASSERT_TRUE(rig.authorize(rig.login("seller3")).ok);
    const auto honey = test::writeTestPackage(rig.packages, "honey", 2, PackageLayout::V5x,
                                              [](ItemRecord& r, int) { r.cid = "50012959"; });
    const UploadReport blocked = rig.upload(honey.path);
    EXPECT_EQ(blocked.uploaded, 0);
    ASSERT_EQ(blocked.failed, 2);
    EXPECT_NE(blocked.failures[0].reason.find("类目必填项未回答：生产许可证编号"), std::string::npos)
        << blocked.failures[0].reason;
    ASSERT_EQ(blocked.questions.size(), 1u);
    EXPECT_EQ(blocked.questions[0].cid, "50012959");
    EXPECT_EQ(blocked.questions[0].rows, 2);
    std::map<std::string, const SchemaQuestion*> asked;
    for (const SchemaQuestion& q : blocked.questions[0].questions) asked[q.fieldPath] = &q;
    ASSERT_TRUE(asked.count("prop_122216547") && asked.count("prop_21541"));
    EXPECT_FALSE(asked["prop_122216547"]->tips.empty());
    EXPECT_FALSE(asked["prop_21541"]->options.empty());
    EXPECT_EQ(rig.sim.counter("submit"), 0);

    // The seller fills in the questions file and hands it back.
    std::string questions;
    ASSERT_TRUE(readFileWhole(nativePath(blocked.questionsPath), questions));
    const std::string empty = "\"value\": \"\"";
    const std::size_t licence = questions.find(empty, questions.find("prop_122216547"));
    questions.replace(licence, empty.size(), "\"value\": \"SC10633010000001\"");
    const std::size_t shelf = questions.find(empty, questions.find("prop_21541"));
    questions.replace(shelf, empty.size(),
                      "\"value\": \"" + asked["prop_21541"]->options.back().value + "\"");
    CategoryAnswerSet answers;
    std::string problem;
    ASSERT_TRUE(parseCategoryAnswers(questions, answers, problem)) << problem;
    CategoryAnswerStore store(rig.home);
    ASSERT_TRUE(store.load(problem) && store.merge(answers, problem)) << problem;

    const UploadReport answered = rig.upload(honey.path);
    EXPECT_EQ(answered.uploaded, 2) << whyNot(answered);
    EXPECT_TRUE(answered.questions.empty());
    const JsonValue shop = rig.shopItems();
    ASSERT_EQ(shop["items"].items().size(), 2u);
    EXPECT_EQ(shop["items"].items()[0].at("fields/prop_122216547").text(), "SC10633010000001");
}

// A field whose values come through props.get is asked once per upload and value, and the new
// style of document (catProp/p-PID, outerId) is filled as well as the old.
TEST(PublishToShop, cascadingValuesAndTheNewStyleOfDocument) {
    ShopRig rig({});
    ASSERT_TRUE(rig.authorize(rig.login("seller4")).ok);
    const auto cups =
        test::writeTestPackage(rig.packages, "cups", 3, PackageLayout::V5x, [](ItemRecord& r, int) {
            r.cid = "50012451";
            r.props = "20000:3000001;1627207:28341;";
        });
    const UploadReport cupReport = rig.upload(cups.path);
    EXPECT_EQ(cupReport.uploaded, 3) << whyNot(cupReport);
    EXPECT_EQ(rig.sim.counter("props.get"), 1);

    const auto tea =
        test::writeTestPackage(rig.packages, "tea", 2, PackageLayout::V5x, [](ItemRecord& r, int) {
            r.cid = "50013126";
            r.props = "20000:3000001;1627207:28341;";
        });
    const UploadReport teaReport = rig.upload(tea.path);
    EXPECT_EQ(teaReport.uploaded, 2) << whyNot(teaReport);
    const JsonValue teaShop = rig.shopItems();
    const JsonValue* item = itemTitled(teaShop, tea.records[0].title);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->at("params/outer_id").text(), "OUT-1");
    EXPECT_NE(item->at("params/props").text().find("20000:3000001"), std::string::npos);
}

// The old interface stays for apps that still have taobao.item.add.
TEST(PublishToShop, theOldInterfaceStillAddsItems) {
    ShopRig rig({});
    ASSERT_TRUE(rig.authorize(rig.login("seller5")).ok);
    const auto written = test::writeTestPackage(rig.packages, "old", 2, PackageLayout::V5x);
    UploadOptions options;
    options.oldInterface = true;
    const UploadReport report = rig.upload(written.path, options);
    EXPECT_EQ(report.uploaded, 2);
    EXPECT_EQ(rig.sim.counter("add"), 2);
    EXPECT_EQ(rig.sim.counter("submit"), 0);
    const JsonValue shop = rig.shopItems();
    for (const JsonValue& item : shop["items"].items())
        EXPECT_EQ(item.at("params/published_by").text(), "item.add");
}

}  // namespace
}  // namespace kopirel
