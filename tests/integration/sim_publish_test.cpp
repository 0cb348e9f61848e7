// The loopback marketplace's schema publishing methods, asked over HTTP as the platform documents
// them: the markets, a category's rule document, the values of a cascading property, submitting a
// filled document (and the platform's refusals), and editing the item it made. The documents are
// read here with pugixml and the answers with nlohmann-json, independently of the simulator's code.

#include <gtest/gtest.h>
#include <httplib.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "sim_shop_client.h"
#include "support/simulator_process.h"

namespace {

using namespace kopirel::test::simshop;
using nlohmann::json;

// Each test starts its own simulator process with the flags it needs, so no shop state passes from
// one test to another. A client is authorised as a seller first, then calls methods whose answers
// come back through parsed as JSON. Filled documents are plain strings put together from the small
// field builders; dressDocument is the accepted base, and replaced makes the edit a case is about.
// What a call did is then checked in its answer, in the shop view at /_sim/shop-items, or in the
// simulator's counters.
class Simulator : public kopirel::test::SimulatorProcess {
public:
    // The flags are handed on as they stand, so every test names its own credential; the port is
    // chosen by the base class and read back from sim.port.
    explicit Simulator(std::vector<std::string> flags)
        : SimulatorProcess(MARKETPLACE_SIM, std::move(flags)) {}
};

// Turns every outcome into JSON so that a test fails on its expectations instead of on an
// exception: a missing HTTP answer becomes an object with the key "no answer", and a body that is
// no JSON becomes nlohmann's discarded value, because the third argument switches parse exceptions
// off.
json parsed(const httplib::Result& answer) {
    if (!answer) return json{{"no answer", true}};
    return json::parse(answer->body, nullptr, false);
}

// The error's sub_code and sub_msg, "" when the answer is no error.
std::string subCode(const json& answer) {
    // contains gives false for anything but an object, so a discarded body or a missing answer
    // also reads as "". An empty sub_code therefore does not prove success by itself; tests that
    // expect acceptance look at the response object too.
    return answer.contains("error_response") ? answer["error_response"].value("sub_code", "") : "";
}
std::string subMsg(const json& answer) {
    return answer.contains("error_response") ? answer["error_response"].value("sub_msg", "") : "";
}

// ---- Filled documents, written as the platform's examples write them.

std::string field(const std::string& id, const std::string& type, const std::string& inner) {
    // The inner text goes in unescaped, which is what lets fields nest: a complex field passes
    // whole child fields here. Plain text holding <, > or & has to go through xmlEscaped before it
    // gets this far.
    return "<field id=\"" + id + "\" type=\"" + type + "\">" + inner + "</field>";
}
std::string value(const std::string& text) {
    return "<value>" + text + "</value>";
}
// One value element per text inside a single values element, the shape of a multiCheck answer:
// {"28320", "28341"} gives <values><value>28320</value><value>28341</value></values>.
std::string values(std::initializer_list<std::string> texts) {
    std::string out = "<values>";
    for (const std::string& text : texts) out += value(text);
    return out + "</values>";
}
std::string input(const std::string& id, const std::string& text) {
    return field(id, "input", value(text));
}
std::string single(const std::string& id, const std::string& text) {
    return field(id, "singleCheck", value(text));
}
// Looks at each source character once, so the & of an entity just written is not escaped again.
// Quotes stay as they are, since the result is used as element text and not in an attribute. Bytes
// of Chinese characters are copied one by one and come out unchanged.
std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
    return out;
}

// One SKU as one complex-values element. The size is fixed at 28314, so the colour alone tells two
// rows apart, and giving the same colour twice makes a duplicate SKU, as one of the submit cases
// does.
std::string skuRow(const std::string& colour, const std::string& price, const std::string& quantity,
                   const std::string& outerId) {
    return "<complex-values>" + single("prop_1627207", colour) + single("prop_20509", "28314") +
           input("sku_price", price) + input("sku_quantity", quantity) + input("sku_outerId", outerId) +
           "</complex-values>";
}

// A dress (50010850: sale properties colour and size) that every check accepts: two SKUs, a main
// picture and a description picture from the picture space, the buyer paying a fee, a colour picture,
// and a start time that item_status 0 disables (so it is ignored although it is no time).
std::string dressDocument(const std::string& picture, const std::string& title = "青禾连衣裙 K1001") {
    // The numbers depend on each other: the quantity 5 is the SKUs' 2 + 3, and the price 12.50
    // lies within the SKU prices 12.50 to 13.00. Changing one of them alone makes the document one
    // that the checks refuse. The cases below also search for these exact texts, so an edit here
    // has to be followed there.
    return "<itemParam>" + input("title", title) + single("item_type", "b") + single("stuff_status", "5") +
           input("price", "12.50") + input("quantity", "5") + input("outer_id", "K1001") +
           field("item_images", "complex",
                 "<complex-values>" + input("item_image_0", picture) + "</complex-values>") +
           input("description", xmlEscaped("<p>好裙子</p><p><img src=\"" + picture + "\"></p>")) +
           field("location", "complex",
                 "<complex-values>" + input("prov", "浙江") + input("city", "杭州") + "</complex-values>") +
           single("item_status", "0") + input("start_time", "not a time") + single("freight_payer", "1") +
           field("freight", "complex", "<complex-values>" + input("post_fee", "5.00") + "</complex-values>") +
           single("prop_20000", "3000001") + field("prop_1627207", "multiCheck", values({"28320", "28341"})) +
           field("prop_20509", "multiCheck", values({"28314"})) + single("prop_122216507", "3226293") +
           field("sku", "multiComplex",
                 skuRow("28320", "12.50", "2", "K1001-1") + skuRow("28341", "13.00", "3", "K1001-2")) +
           field("prop_extend_1627207", "multiComplex",
                 "<complex-values>" + single("prop_1627207", "28320") + input("alias_name", "白色（现货）") +
                     input("prop_image", picture) + "</complex-values>") +
           "</itemParam>";
}

// Replaces the first occurrence and no other. When the text is not found, the result is a marker
// in place of the document, so a case whose pattern has gone stale cannot submit the unchanged
// document and pass for the wrong reason. In nested calls the marker carries through, as the outer
// search then fails as well.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) return "<missing " + from + ">";
    return text.replace(at, from.size(), to);
}

// A seller with a picture in the picture space.
struct Seller {
    // Authorises, fetches a sample picture from the simulator and uploads it, keeping the address
    // the upload returned for use in documents. ok tells about the authorisation alone: when the
    // sample picture cannot be fetched, ok stays true while picture and pictureBytes are empty.
    explicit Seller(const Simulator& sim, const std::string& name = "seller") : shop(sim) {
        ok = shop.authorize(name);
        auto bytes = sim.client().Get("/img/test/ok.jpg");
        if (!ok || !bytes) return;
        pictureBytes = bytes->body;
        auto upload =
            shop.call("taobao.picture.upload", {{"picture_category_id", "0"}, {"image_input_title", "p"}},
                      {{"img", "p.jpg", pictureBytes}});
        picture = parsed(upload)["picture_upload_response"]["picture"].value("picture_path", "");
    }
    // Always publishes to the market "taobao" and gives the parsed answer, accepted or refused. A
    // test that must see whether an answer came at all calls shop.call itself.
    json submit(const std::string& cid, const std::string& schema) {
        return parsed(shop.call("alibaba.item.publish.submit",
                                {{"market", "taobao"}, {"cat_id", cid}, {"schema", schema}}));
    }
    // Left open to the tests, which make their look-ups, edits and old-interface calls through it
    // under this seller's authorisation.
    ShopClient shop;
    bool ok = false;
    // The bytes that were uploaded, kept so that a test can compute their MD5 digest and compare
    // it with the one the shop shows.
    std::string pictureBytes;
    std::string picture;
};

// The rule document of a category, read as XML.
bool ruleDocument(ShopClient& shop, const std::string& cid, pugi::xml_document& document) {
    const json answer =
        parsed(shop.call("alibaba.item.publish.schema.get", {{"market", "taobao"}, {"cat_id", cid}}));
    const auto& response = answer["alibaba_item_publish_schema_get_response"];
    if (!response.is_object()) return false;
    const std::string xml = response.value("result", "");
    // load_buffer makes its own copy, so the document stays usable after the local string is gone.
    // Its parse result converts to false for malformed XML and also for an empty string, which is
    // what a response without "result" leaves here.
    return document.load_buffer(xml.data(), xml.size());
}

// Each call fetches a new snapshot, so a test has to ask again after a change. Without an answer
// the result is a JSON null. The tests rely on the items standing in the order they were
// published: the first one is items[0].
json shopItems(const Simulator& sim) {
    auto reply = sim.client().Get("/_sim/shop-items");
    return reply ? json::parse(reply->body, nullptr, false) : json();
}

// The markets; item.add retired, which is why the schema methods are the way to publish.
TEST(MarketplaceSimPublish, MarketsAndTheRetiredItemAdd) {
    Simulator sim({"--credential", shopCredential(), "--retired-item-add"});
    ShopClient shop(sim);
    ASSERT_TRUE(shop.authorize("seller"));
    EXPECT_EQ(parsed(shop.call("alibaba.item.publish.market.get", {})),
              json::parse(R"({"alibaba_item_publish_market_get_response":{"markets":"taobao"}})"));
    // Only two parameters are sent, yet the expected error is 22, about the method, and not one
    // about missing fields. The counter confirms that the call was counted as one to the retired
    // method.
    const json added = parsed(shop.call("taobao.item.add", {{"title", "t"}, {"num", "1"}}));
    EXPECT_EQ(added["error_response"].value("code", 0), 22);
    EXPECT_EQ(added["error_response"].value("msg", ""), "Invalid method");
    EXPECT_EQ(sim.counter("add.retired"), 1);
}

// Each category's rule document holds the fields, rules and options a reader must understand; the
// XPath queries each select something in the document.
TEST(MarketplaceSimPublish, RuleDocumentsOfTheTwoFormsAndTheirVariations) {
    Simulator sim({"--credential", shopCredential()});
    ShopClient shop(sim);
    ASSERT_TRUE(shop.authorize("seller"));
    // Every query in present must select a node and every query in absent none. The old form has
    // the root itemRule, outer_id and flat prop_<PID> fields with an in_prop_<PID> companion for
    // custom text; the new form has itemSchema, outerId and the properties as p-<PID> inside
    // catProp. An absent query would also pass if its root were wrong, so it is the present
    // queries of the same case that prove the root.
    struct Case {
        const char* cid;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"50010850",  // 连衣裙: the old form
         {"/itemRule/field[@id='title' and @type='input']/rules/rule[@name='maxLengthRule' and @value='60' "
          "and "
          "@unit='byte']",
          "/itemRule/field[@id='title']/rules/rule[@name='requiredRule' and @value='true']",
          "/itemRule/field[@id='item_type']/options/option[@value='a' and @displayName='拍卖']",
          "/itemRule/field[@id='item_type' and default-value='b']",
          "/itemRule/field[@id='price']/rules/rule[@name='maxValueRule' and @value='100000000' and "
          "@exProperty='not include']",
          "/itemRule/field[@id='quantity']/rules/rule[@name='regexRule' and @value='^[0-9]*$']",
          "/itemRule/field[@id='item_images' and @type='complex']/fields/"
          "field[@id='item_image_0']/rules/rule[@name='requiredRule']",
          "/itemRule/field[@id='location']/fields/field[@id='city']/rules/rule[@name='requiredRule']",
          "/itemRule/field[@id='start_time']/rules/rule[@name='disableRule']/depend-group/"
          "depend-express[@fieldId='item_status' and @symbol='!=' and @value='1']",
          "/itemRule/field[@id='freight']/rules/rule[@name='disableRule']/depend-group/"
          "depend-express[@fieldId='freight_payer' and @value='2']",
          "/itemRule/field[@id='postage_id']/rules/rule/depend-group[@operator='or']/depend-group/"
          "depend-express",
          "/itemRule/field[@id='service_version']/rules/rule[@name='disableRule' and @value='true']",
          "/itemRule/field[@id='prop_20000']/options/option[@value='3000003']",
          "/itemRule/field[@id='prop_20000']/options/option[@value='-1' and @displayName='其它']",
          "/itemRule/field[@id='in_prop_20000']/rules/rule[@name='disableRule']/depend-group/"
          "depend-express[@fieldId='prop_20000' and @symbol='!=' and @value='-1']",
          "/itemRule/field[@id='prop_20509' and @type='multiCheck']/options/option[@value='28314']",
          "/itemRule/field[@id='sku' and @type='multiComplex']/rules/rule[@name='775943417_1']",
          "/itemRule/field[@id='sku']/fields/field[@id='prop_20509']",
          "/itemRule/field[@id='prop_extend_1627207']/fields/field[@id='prop_image']"},
         {"/itemRule/field[@id='outerId']"}},
        {"50012019",  // 双肩包: no sizes
         {"/itemRule/field[@id='outer_id']", "/itemRule/field[@id='prop_1627207']"},
         {"/itemRule/field[@id='prop_20509']", "/itemRule/field[@id='sku']/fields/field[@id='prop_20509']"}},
        {"50012451",  // 保温杯: brand values through props.get
         {"/itemRule/field[@id='prop_20000']/rules/rule[@name='asyncQueryRule' and @value='true']"},
         {"/itemRule/field[@id='prop_20000']/options"}},
        {"50012959",  // 土蜂蜜: what no package fills
         {"/itemRule/field[@id='prop_122216547']/rules/rule[@name='regexRule']",
          "/itemRule/field[@id='prop_122216547']/rules/rule[@name='requiredRule']",
          "/itemRule/field[@id='prop_122216547']/rules/rule[@name='tipRule' and contains(@value,'SC')]",
          "/itemRule/field[@id='prop_21541' and @type='singleCheck']/rules/rule[@name='requiredRule']",
          "/itemRule/field[@id='prop_21541']/options/option[@displayName='6个月']"},
         {}},
        {"50013126",  // 明前绿茶: the new form
         {"/itemSchema/field[@id='outerId']",
          "/itemSchema/field[@id='catProp' and @type='complex']/fields/field[@id='p-20000']/options/"
          "option[@value='-1']",
          "/itemSchema/field[@id='catProp']/complex-value/field[@id='p-122216588' and value='3266791']",
          "/itemSchema/field[@id='sku']/fields/field[@id='p-1627207']"},
         {"/itemSchema/field[@id='outer_id']", "/itemSchema/field[@id='in_prop_20000']",
          "/itemSchema/field[@id='prop_20000']"}},
    };
    for (const Case& c : cases) {
        // The category number goes into each failure message, since the same checks run for all
        // the cases.
        SCOPED_TRACE(c.cid);
        pugi::xml_document document;
        ASSERT_TRUE(ruleDocument(shop, c.cid, document));
        for (const std::string& query : c.present) EXPECT_TRUE(document.select_node(query.c_str())) << query;
        for (const std::string& query : c.absent) EXPECT_FALSE(document.select_node(query.c_str())) << query;
    }
    // A category that does not exist must come back as an error and not as an empty rule document.
    const json unknown =
        parsed(shop.call("alibaba.item.publish.schema.get", {{"market", "taobao"}, {"cat_id", "123"}}));
    EXPECT_EQ(unknown["error_response"].value("code", 0), 15);
    EXPECT_EQ(subCode(unknown), "isv.invalid-parameter:category-not-found");
}

// The brand of 保温杯 comes through props.get: every brand of the catalog and "其它".
TEST(MarketplaceSimPublish, PropsGetGivesTheCascadingBrandValues) {
    Simulator sim({"--credential", shopCredential(), "--shops", "4"});
    ShopClient shop(sim);
    ASSERT_TRUE(shop.authorize("seller"));
    // Sends an empty document, so the values are asked for with nothing filled in yet; only the
    // property varies between the two calls.
    auto props = [&](const std::string& propId) {
        return parsed(shop.call(
            "alibaba.item.publish.props.get",
            {{"market", "taobao"}, {"cat_id", "50012451"}, {"prop_id", propId}, {"schema", "<itemParam/>"}}));
    };
    const json brands = props("20000");
    const std::string xml = brands["alibaba_item_publish_props_get_response"].value("result", "");
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(xml.c_str())) << brands.dump();
    std::vector<std::string> offered;
    for (const auto& option : document.select_nodes("/itemRule/field[@id='prop_20000']/options/option"))
        offered.push_back(option.node().attribute("value").value());
    // Started with --shops 4, the simulator is expected to offer four brands, 3000001 to 3000004.
    // The -1 for "其它" comes last, and the comparison of the whole vector fixes both the order and
    // the absence of further options.
    EXPECT_EQ(offered, (std::vector<std::string>{"3000001", "3000002", "3000003", "3000004", "-1"}));
    EXPECT_EQ(subCode(props("99999")), "isv.invalid-parameter:prop_id");
}

// A filled document is checked against the category's rules; the platform's refusals name the field.
TEST(MarketplaceSimPublish, SubmitChecksTheDocumentAgainstTheCategoryRules) {
    Simulator sim({"--credential", shopCredential()});
    Seller seller(sim);
    ASSERT_TRUE(seller.ok);
    ASSERT_FALSE(seller.picture.empty());
    const std::string good = dressDocument(seller.picture);
    // The simulator serves this address itself, on the same host and port as the shop, so the
    // refusal cannot come from a foreign host: the picture was simply never uploaded to the
    // picture space.
    const std::string foreignPicture = "http://127.0.0.1:" + std::to_string(sim.port) + "/img/ext/a.jpg";
    const std::string required = "类目必选属性未填写：";
    const std::string noCustom = "属性值不允许自定义，请确认该属性是否配置正确！";
    const std::string wrongPicture = "isv.invalid-parameters:item_wldescription_content_image_or_flash_error";
    // A document without SKUs that differs in shape from the dress: its root is itemRule and its
    // complex fields hold complex-value, and the accepted cases show that submit takes this too.
    // LICENCE is a marker, not a field. Each case swaps it for a licence field or for nothing, and
    // the thermos cases also reuse the document with another category number.
    const std::string honey =
        "<itemRule>" + input("title", "土蜂蜜") + single("item_type", "b") + single("stuff_status", "5") +
        input("price", "30") + input("quantity", "1") +
        field("item_images", "complex",
              "<complex-value>" + input("item_image_0", seller.picture) + "</complex-value>") +
        input("description", "蜜") +
        field("location", "complex",
              "<complex-value>" + input("prov", "浙江") + input("city", "杭州") + "</complex-value>") +
        single("item_status", "2") + single("prop_20000", "3000002") + single("prop_21541", "3267502") +
        "LICENCE</itemRule>";
    // 30 Chinese characters are the 60 bytes the title may have.
    std::string thirty;
    // In the UTF-8 string each character takes three bytes, so this one is 90 bytes long and is
    // still accepted. The limit thus counts two bytes for a Chinese character: 30 make 60, and the
    // case with one more makes 62 and is refused.
    for (int n = 0; n < 30; ++n) thirty += "裙";
    // Most refused cases change one thing in a document that is otherwise accepted, so the
    // sub_code can be traced to that change. With a quantity of 6 against SKUs of 2 + 3, the
    // message must name 5. A brand of -1 is itself an offered option, so the error moves on to
    // in_prop_20000, while the colour has no -1 and is refused itself. A fee of 0.00 is refused
    // when the buyer pays, but ignored when freight_payer is 2, because the freight field is then
    // disabled.
    struct Case {
        const char* name;
        std::string cid;
        std::string schema;
        std::string subCode;  // "" accepted
        std::string subMsg;   // a part of it
    } cases[] = {
        {"no XML", "50010850", "<itemParam><field id=\"title\"", "isv.parameter-parase-error:xml_data",
         "入参数据无法被转换识别"},
        {"no title", "50010850", replaced(good, input("title", "青禾连衣裙 K1001"), ""),
         "isv.invalid-parameter:title", required + "宝贝标题"},
        {"an empty title value", "50010850", replaced(good, "青禾连衣裙 K1001", ""),
         "isv.invalid-parameter:title", required + "宝贝标题"},
        {"no city", "50010850", replaced(good, input("city", "杭州"), ""), "isv.invalid-parameter:city",
         required + "城市"},
        {"a brand that is not offered", "50010850", replaced(good, "3000001", "3999999"),
         "isv.invalid-parameter:prop_20000", noCustom},
        {"-1 where the field has no -1", "50010850",
         replaced(good, values({"28320", "28341"}), values({"28320", "-1"})),
         "isv.invalid-parameter:prop_1627207", noCustom},
        {"an inputValue where the field takes none", "50010850",
         replaced(good, single("item_status", "0"),
                  field("item_status", "singleCheck", "<value inputValue=\"x\">0</value>")),
         "isv.invalid-parameter:item_status", noCustom},
        {"-1 without its text", "50010850", replaced(good, "3000001", "-1"),
         "isv.invalid-parameter:in_prop_20000", required},
        {"31 Chinese characters are 62 bytes", "50010850", dressDocument(seller.picture, thirty + "裙"),
         "isv.invalid-parameter:title", "60个字节"},
        {"30 Chinese characters are 60 bytes", "50010850", dressDocument(seller.picture, thirty), "", ""},
        {"a price that is no number", "50010850",
         replaced(good, input("price", "12.50"), input("price", "12.5.0")), "isv.invalid-parameter:price",
         "一口价"},
        {"a negative quantity", "50010850", replaced(good, input("quantity", "5"), input("quantity", "-5")),
         "isv.invalid-parameter:quantity", ""},
        {"a fee of nothing", "50010850", replaced(good, "5.00", "0.00"), "isv.invalid-parameter:post_fee",
         ""},
        {"a main picture outside the picture space", "50010850",
         replaced(good, input("item_image_0", seller.picture), input("item_image_0", foreignPicture)),
         wrongPicture, "您只能使用审核通过的淘宝图片空间的图片"},
        {"a description picture outside the picture space", "50010850",
         replaced(good, "src=\"" + seller.picture, "src=\"" + foreignPicture), wrongPicture, ""},
        {"quantity is not the SKUs' sum", "50010850",
         replaced(good, input("quantity", "5"), input("quantity", "6")), "isv.invalid-parameter:quantity",
         "（5）"},
        {"price above the SKU prices", "50010850",
         replaced(good, input("price", "12.50"), input("price", "13.50")), "isv.invalid-parameter:price",
         "最高与最低价格"},
        {"two SKUs with the same properties", "50010850",
         replaced(good, skuRow("28341", "13.00", "3", "K1001-2"), skuRow("28320", "13.00", "3", "K1001-2")),
         "isv.invalid-parameter:sku", "宝贝销售属性出错（重复）"},
        {"a long description: a form of more than 8 KB", "50010850",
         replaced(good, "好裙子", std::string(20000, 'x')), "", ""},
        {"the fees of a seller who pays are ignored", "50010850",
         replaced(replaced(good, single("freight_payer", "1"), single("freight_payer", "2")), "5.00", "0.00"),
         "", ""},
        {"honey without its licence", "50012959", replaced(honey, "LICENCE", ""),
         "isv.invalid-parameter:prop_122216547", required + "生产许可证编号"},
        {"honey with a licence of the wrong form", "50012959",
         replaced(honey, "LICENCE", input("prop_122216547", "QS123")), "isv.invalid-parameter:prop_122216547",
         "请填写食品生产许可证编号"},
        {"honey with its licence", "50012959",
         replaced(honey, "LICENCE", input("prop_122216547", "SC10633010000001")), "", ""},
        {"a brand of 保温杯 from props.get", "50012451",
         replaced(replaced(honey, "LICENCE", ""), single("prop_21541", "3267502"), ""), "", ""},
        {"a brand of 保温杯 props.get does not give", "50012451",
         replaced(replaced(honey, "3000002", "3999999"), "LICENCE", ""), "isv.invalid-parameter:prop_20000",
         noCustom},
    };
    // All cases go to the same seller and shop, and accepted documents stay there as items. EXPECT
    // is used throughout the loop, so one failing case does not keep the rest from running.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const json answer = seller.submit(c.cid, c.schema);
        EXPECT_EQ(subCode(answer), c.subCode) << answer.dump();
        // An empty subMsg is found at position 0 of any message, so cases that leave it empty
        // check the sub_code and nothing about the text.
        EXPECT_NE(subMsg(answer).find(c.subMsg), std::string::npos) << answer.dump();
        if (c.subCode.empty()) {
            // The default has to be 0LL: it sets the type the number is read as, and ids above
            // 600000000000 do not fit in 32 bits. A response without an item_id gives 0 and fails
            // the comparison.
            EXPECT_GT(answer["alibaba_item_publish_submit_response"].value("item_id", 0LL), 600000000000LL)
                << answer.dump();
        }
    }
}

// Custom values both ways: "-1" with the companion in_prop_<PID> in the old form, an inputValue in
// the new; both become input_pids/input_str as item.add has them.
TEST(MarketplaceSimPublish, CustomValuesInBothForms) {
    Simulator sim({"--credential", shopCredential()});
    Seller seller(sim);
    ASSERT_TRUE(seller.ok);
    // The option -1 and its text are two separate fields here, so the single brand field is
    // exchanged for a pair of fields.
    const std::string oldForm = replaced(dressDocument(seller.picture), single("prop_20000", "3000001"),
                                         single("prop_20000", "-1") + input("in_prop_20000", "自家牌"));
    ASSERT_TRUE(seller.submit("50010850", oldForm).contains("alibaba_item_publish_submit_response"));
    // In the new form the text travels with the option, as the inputValue attribute of the value
    // -1, so no companion field is needed. The brand and the second property sit inside catProp,
    // and the seller's own code is outerId.
    const std::string tea =
        "<itemSchema>" + input("title", "明前龙井") + single("item_type", "b") + single("stuff_status", "5") +
        input("price", "88.00") + input("quantity", "10") + input("outerId", "T1") +
        field("item_images", "complex",
              "<complex-value>" + input("item_image_0", seller.picture) + "</complex-value>") +
        input("description", "茶") +
        field("location", "complex",
              "<complex-value>" + input("prov", "浙江") + input("city", "杭州") + "</complex-value>") +
        single("item_status", "2") +
        field("catProp", "complex",
              "<complex-value>" + field("p-20000", "singleCheck", "<value inputValue=\"山里茶\">-1</value>") +
                  single("p-122216588", "3266791") + "</complex-value>") +
        "</itemSchema>";
    const json accepted = seller.submit("50013126", tea);
    ASSERT_TRUE(accepted.contains("alibaba_item_publish_submit_response")) << accepted.dump();
    const json items = shopItems(sim)["items"];
    ASSERT_EQ(items.size(), 2u);
    // The old-form document was submitted first and is items[0], the tea is items[1]. The property
    // number is kept without its prop_ prefix.
    EXPECT_EQ(items[0]["params"].value("input_pids", ""), "20000");
    EXPECT_EQ(items[0]["params"].value("input_str", ""), "自家牌");
    EXPECT_EQ(items[1]["params"].value("input_str", ""), "山里茶");
    // The custom brand is missing from props, which lists only pairs with a real option number;
    // its text is found in input_str alone.
    EXPECT_EQ(items[1]["props"], "122216588:3266791");
    EXPECT_EQ(items[1]["outer_id"], "T1");
    // item_status "2" puts the item in stock, while the dress, with "0", goes on sale.
    EXPECT_EQ(items[1]["approve_status"], "instock");
}

// The published item as the shop view and the look-ups show it: item.add's names, the pictures
// resolved to the picture space's digests, the schema's own values.
TEST(MarketplaceSimPublish, TheSubmittedItemIsInTheShop) {
    Simulator sim({"--credential", shopCredential()});
    Seller seller(sim);
    ASSERT_TRUE(seller.ok);
    const json answer = seller.submit("50010850", dressDocument(seller.picture));
    const auto& response = answer["alibaba_item_publish_submit_response"];
    ASSERT_TRUE(response.is_object()) << answer.dump();
    EXPECT_EQ(response["market"], "taobao");
    // The time differs from run to run, so only its length is checked: 19 characters, what a date
    // and a time down to the second take.
    EXPECT_EQ(response.value("create_time", "").size(), 19u);
    const json items = shopItems(sim)["items"];
    ASSERT_EQ(items.size(), 1u);
    const json& item = items[0];
    // The publishing answer gives the id as a number and the shop view gives it as text, hence the
    // conversion.
    EXPECT_EQ(item["num_iid"], std::to_string(response.value("item_id", 0LL)));
    EXPECT_EQ(item["published_by"], "schema");
    EXPECT_EQ(item["cid"], "50010850");
    EXPECT_EQ(item["title"], "青禾连衣裙 K1001");
    EXPECT_EQ(item["outer_id"], "K1001");
    EXPECT_EQ(item["num"], "5");
    EXPECT_EQ(item["price"], "12.50");
    EXPECT_EQ(item["approve_status"], "onsale");
    // Each checked value becomes a pair of its own, in the order of the document's fields: the two
    // colours of prop_1627207 give 1627207:28320 and 1627207:28341. The sku and prop_extend fields
    // add nothing here.
    EXPECT_EQ(item["props"], "20000:3000001;1627207:28320;1627207:28341;20509:28314;122216507:3226293");
    EXPECT_EQ(item["location"], json::parse(R"({"state":"浙江","city":"杭州"})"));
    EXPECT_NE(item.value("desc", "").find("<img src=\"" + seller.picture), std::string::npos);
    // Each SKU's properties are its colour and size joined into one key, so the row for 28341 with
    // 13.00 and 3 pieces becomes 1627207:28341;20509:28314.
    EXPECT_EQ(item["skus"], json::parse(R"([
        {"properties":"1627207:28320;20509:28314","quantity":"2","price":"12.50","outer_id":"K1001-1"},
        {"properties":"1627207:28341;20509:28314","quantity":"3","price":"13.00","outer_id":"K1001-2"}])"));
    // The digest is computed here from the bytes that were uploaded, so the comparison shows that
    // the shop traced the address in the document back to that very picture. The main picture is
    // keyed by the index in item_image_0, the colour picture by its property pair.
    const std::string digest = md5(seller.pictureBytes, false);
    EXPECT_EQ(item["images"], json({{"0", digest}}));
    EXPECT_EQ(item["prop_images"], json({{"1627207:28320", digest}}));
    // The document's codes come out as the old interface's words: freight_payer 1 is "buyer",
    // item_type b is "fixed" and stuff_status 5 is "new".
    EXPECT_EQ(item["params"].value("freight_payer", ""), "buyer");
    EXPECT_EQ(item["params"].value("post_fee", ""), "5.00");
    EXPECT_EQ(item["params"].value("type", ""), "fixed");
    EXPECT_EQ(item["params"].value("stuff_status", ""), "new");
    EXPECT_EQ(item["params"].value("published_by", ""), "schema");
    // The disabled start time is not kept; the published values are.
    EXPECT_FALSE(item["fields"].contains("start_time"));
    // The schema's own values keep their structure: a multiCheck is an array of texts, and a
    // complex field an object of its inner fields.
    EXPECT_EQ(item["fields"]["prop_1627207"], json({"28320", "28341"}));
    EXPECT_EQ(item["fields"]["location"]["city"], "杭州");
    EXPECT_EQ(item["edits"], 0);
    // The submitted text is kept byte for byte; since dressDocument gives the same string for the
    // same picture, it can simply be built again for the comparison.
    EXPECT_EQ(item["schema"], dressDocument(seller.picture));

    // An item of the old interface stands beside it, and its values can be read back for an edit.
    const json added = parsed(seller.shop.call("taobao.item.add", {{"num", "3"},
                                                                   {"price", "9.90"},
                                                                   {"type", "fixed"},
                                                                   {"stuff_status", "new"},
                                                                   {"title", "旧接口连衣裙"},
                                                                   {"desc", "<p>d</p>"},
                                                                   {"location.state", "江苏"},
                                                                   {"location.city", "苏州"},
                                                                   {"cid", "50010850"},
                                                                   {"outer_id", "OLD1"}}));
    // 0 stands for an answer without an id, which the next line turns into a failure before the id
    // is used for the look-up.
    const long long oldId = added["item_add_response"]["item"].value("num_iid", 0LL);
    ASSERT_GT(oldId, 0) << added.dump();
    EXPECT_EQ(shopItems(sim)["items"][1]["published_by"], "item.add");
    EXPECT_EQ(shopItems(sim)["items"][1]["params"]["published_by"], "item.add");
    // The old item was never given a schema document, so the one returned here must be made from
    // its parameters: num 3 appears as the field quantity, and location.city as the field city
    // inside location.
    const json old =
        parsed(seller.shop.call("alibaba.item.edit.schema.get", {{"item_id", std::to_string(oldId)}}));
    pugi::xml_document oldDocument;
    const std::string oldXml = old["alibaba_item_edit_schema_get_response"].value("result", "");
    ASSERT_TRUE(oldDocument.load_string(oldXml.c_str())) << old.dump();
    EXPECT_TRUE(oldDocument.select_node("/itemSchema/field[@id='title' and value='旧接口连衣裙']"));
    EXPECT_TRUE(oldDocument.select_node("/itemSchema/field[@id='quantity' and value='3']"));
    EXPECT_TRUE(oldDocument.select_node(
        "/itemSchema/field[@id='location']/complex-value/field[@id='city' and value='苏州']"));

    const json found = parsed(
        seller.shop.call("taobao.items.custom.get", {{"outer_id", "K1001"}, {"fields", "num_iid,title"}}));
    EXPECT_EQ(found["items_custom_get_response"]["items"]["item"][0]["title"], "青禾连衣裙 K1001")
        << found.dump();
    // The search word is part of the dress's title but not of "旧接口连衣裙", so a total of 1 also shows
    // that the other item was filtered out.
    const json onsale =
        parsed(seller.shop.call("taobao.items.onsale.get", {{"q", "青禾"}, {"fields", "num_iid"}}));
    EXPECT_EQ(onsale["items_onsale_get_response"]["total_results"], 1) << onsale.dump();
}

// Submit is a creating call: a lost answer means the item is stored all the same.
TEST(MarketplaceSimPublish, SubmitAnswersAreLostLikeItemAdds) {
    Simulator sim({"--credential", shopCredential(), "--lose-answers-every", "1"});
    Seller seller(sim);
    ASSERT_TRUE(seller.ok);
    const std::string document = dressDocument(seller.picture);
    // Called directly and not through submit, because the expectation is that no HTTP answer comes
    // at all, which parsed would hide behind a JSON object.
    EXPECT_FALSE(seller.shop.call("alibaba.item.publish.submit",
                                  {{"market", "taobao"}, {"cat_id", "50010850"}, {"schema", document}}));
    // The same document sent again is answered, and it makes a second item: submit does not
    // recognise a repetition. A caller that merely retries after a lost answer would therefore
    // publish twice. The counters show two submissions stored and one answer lost.
    EXPECT_TRUE(seller.submit("50010850", document).contains("alibaba_item_publish_submit_response"));
    EXPECT_EQ(shopItems(sim)["items"].size(), 2u);
    EXPECT_EQ(sim.counter("submit.answer-lost"), 1);
    EXPECT_EQ(sim.counter("submit"), 2);
}

// Editing: the item's document with its values, a fast update of SKU prices (never a new SKU), and a
// whole new document.
TEST(MarketplaceSimPublish, EditSchemaFastUpdateAndEditSubmit) {
    Simulator sim({"--credential", shopCredential()});
    Seller seller(sim);
    ASSERT_TRUE(seller.ok);
    const json submitted = seller.submit("50010850", dressDocument(seller.picture));
    // The id is needed as text for the following calls. A missing item_id becomes "0", which the
    // next line rules out.
    const std::string itemId =
        std::to_string(submitted["alibaba_item_publish_submit_response"].value("item_id", 0LL));
    ASSERT_NE(itemId, "0") << submitted.dump();

    const json edit = parsed(seller.shop.call("alibaba.item.edit.schema.get", {{"item_id", itemId}}));
    const std::string xml = edit["alibaba_item_edit_schema_get_response"].value("result", "");
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(xml.c_str())) << edit.dump();
    // The edit document has the root itemSchema although this category's rule document has
    // itemRule, while the field ids stay those of the old form, such as prop_1627207. It carries
    // both the rules and the current values.
    EXPECT_TRUE(document.select_node("/itemSchema/field[@id='title' and value='青禾连衣裙 K1001']"));
    EXPECT_TRUE(document.select_node("/itemSchema/field[@id='title']/rules/rule[@name='maxLengthRule']"));
    EXPECT_TRUE(document.select_node(
        "/itemSchema/field[@id='location']/complex-value/field[@id='prov' and value='浙江']"));
    // The SKUs come back as complex-value elements inside one complex-values, unlike the submitted
    // document, which has one complex-values for each SKU.
    EXPECT_EQ(document.select_nodes("/itemSchema/field[@id='sku']/complex-values/complex-value").size(), 2u);
    EXPECT_TRUE(document.select_node("/itemSchema/field[@id='prop_1627207']/values[value='28341']"));

    // Authorised under another name at the same simulator, so the item exists but belongs to
    // someone else; the answer must be an error about item_id.
    Seller other(sim, "other");
    ASSERT_TRUE(other.ok);
    EXPECT_EQ(subCode(parsed(other.shop.call("alibaba.item.edit.schema.get", {{"item_id", itemId}}))),
              "isv.invalid-parameter:item_id");

    auto fast = [&](const std::string& schema) {
        return parsed(seller.shop.call("alibaba.item.edit.fastupdate",
                                       {{"item_id", itemId}, {"cat_id", "50010850"}, {"schema", schema}}));
    };
    // An empty quantity leaves the field out altogether, which is how a case updates a price
    // without touching the stock.
    auto skuUpdate = [](const std::string& colour, const std::string& price, const std::string& quantity) {
        return field("sku", "multiComplex",
                     "<complex-values>" + single("prop_1627207", colour) + single("prop_20509", "28314") +
                         input("sku_price", price) +
                         (quantity.empty() ? "" : input("sku_quantity", quantity)) + "</complex-values>");
    };
    // 28326 is a colour the item has no SKU for, so the update would have to create one. It is
    // sent twice, once for the sub_code and once for the message, and both calls count in the last
    // expectation of this test.
    EXPECT_EQ(subCode(fast("<itemSchema>" + skuUpdate("28326", "12.00", "") + "</itemSchema>")),
              "isv.invalid-parameter:sku");
    EXPECT_NE(subMsg(fast("<itemSchema>" + skuUpdate("28326", "12.00", "") + "</itemSchema>"))
                  .find("快速更新不能新增SKU"),
              std::string::npos);
    // 4 pieces here and 3 in the other SKU make 7, while the item's quantity is still 5, so the
    // update is refused.
    EXPECT_EQ(subCode(fast("<itemSchema>" + skuUpdate("28320", "12.50", "4") + "</itemSchema>")),
              "isv.invalid-parameter:quantity");
    // The item's price is raised along with the SKU's: 12.80 stays within the SKU prices, now
    // 12.80 to 13.00.
    const json updated =
        fast("<itemSchema>" + input("price", "12.80") + skuUpdate("28320", "12.80", "") + "</itemSchema>");
    EXPECT_EQ(updated["alibaba_item_edit_fastupdate_response"].value("item_id", 0LL), std::stoll(itemId))
        << updated.dump();
    // Only what the update named has changed: the SKU keeps its quantity 2, and the other SKU, the
    // title and the picture are as before. edits is 1, so the three refused updates left no trace
    // in the item.
    json item = shopItems(sim)["items"][0];
    EXPECT_EQ(item["price"], "12.80");
    EXPECT_EQ(item["skus"][0]["price"], "12.80");
    EXPECT_EQ(item["skus"][0]["quantity"], "2");
    EXPECT_EQ(item["skus"][1]["price"], "13.00");
    EXPECT_EQ(item["title"], "青禾连衣裙 K1001");
    EXPECT_EQ(item["images"].size(), 1u);
    EXPECT_EQ(item["edits"], 1);

    const json replacedItem = parsed(seller.shop.call(
        "alibaba.item.edit.submit", {{"item_id", itemId},
                                     {"cat_id", "50010850"},
                                     {"schema", dressDocument(seller.picture, "新标题连衣裙")}}));
    EXPECT_TRUE(replacedItem["alibaba_item_edit_submit_response"].contains("modified"))
        << replacedItem.dump();
    // The whole document replaces the item, so the price is back at the document's 12.50 and the
    // 12.80 of the fast update is gone, even though only the title was meant to be new.
    item = shopItems(sim)["items"][0];
    EXPECT_EQ(item["title"], "新标题连衣裙");
    EXPECT_EQ(item["price"], "12.50");
    EXPECT_EQ(item["edits"], 2);
    // fastupdate counts the update that was carried out, whereas the counter under the method's
    // name counts each call, the three refused ones included.
    EXPECT_EQ(sim.counter("fastupdate"), 1);
    EXPECT_EQ(sim.counter("edit.submit"), 1);
    EXPECT_EQ(sim.counter("shop.alibaba.item.edit.fastupdate"), 4);
}

}  // namespace
