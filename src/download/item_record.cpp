#include "download/item_record.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/seller_rules.h"
#include "download/xml_reader.h"
#include "text/gbk.h"

namespace kopirel {
namespace {

const std::string kItemPath = "item_get_response/item/";

std::string itemText(const XmlReader& reader, std::string_view path) {
    return reader.text(kItemPath + std::string(path));
}

// itemText without the copy, for the long texts: valid while the reader is unchanged.
std::string_view itemTextView(const XmlReader& reader, std::string_view path) {
    return reader.textView(kItemPath + std::string(path));
}

// applyReplacements on the text in its own buffer, with the same result: a text without the
// pattern is left as it is, and a replacement that is not longer than its pattern is written
// over the text behind the search, which reads only bytes not yet written over. Only a longer
// replacement that occurs builds a second text. So a description of many megabytes is held
// once while it is cleaned, not once more per step.
void replaceInPlace(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    std::size_t found = gbkFind(text, from);
    if (found == kNotFound) return;
    if (to.size() > from.size()) {
        text = replaceAll(text, from, to);
        return;
    }
    char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t read = 0;
    std::size_t written = 0;
    while (found != kNotFound) {
        std::memmove(data + written, data + read, found - read);
        written += found - read;
        std::memcpy(data + written, to.data(), to.size());
        written += to.size();
        read = found + from.size();
        found = gbkFind(std::string_view(data, size), from, read);
    }
    std::memmove(data + written, data + read, size - read);
    text.resize(written + (size - read));
}

std::string replacedInPlace(std::string_view source, const std::vector<Replacement>& list) {
    std::string text(source);
    for (const auto& [from, to] : list) replaceInPlace(text, from, to);
    return text;
}

// Removes ASCII spaces and full-width spaces (GBK A1 A1) at both ends; a full-width space counts
// only where it is a whole character, never as the second half of one. Only the ends are looked
// at, so trimming a long text costs no more than trimming a short one.
std::string trimSpaces(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        if (text[begin] == ' ') {
            ++begin;
        } else if (text.substr(begin, 2) == "\xA1\xA1") {
            begin += 2;
        } else {
            break;
        }
    }
    std::size_t end = text.size();
    while (end > begin) {
        if (text[end - 1] == ' ' && isGbkCharacterStart(text, end - 1, begin)) {
            --end;
        } else if (end - begin >= 2 && text.substr(end - 2, 2) == "\xA1\xA1" &&
                   isGbkCharacterStart(text, end - 2, begin)) {
            end -= 2;
        } else {
            break;
        }
    }
    return std::string(text.substr(begin, end - begin));
}

std::string foodSecurityText(const XmlReader& reader) {
    static constexpr const char* kNames[] = {
        "contact",          "design_code",        "factory",
        "factory_site",     "food_additive",      "mix",
        "period",           "plan_storage",       "prd_license_no",
        "product_date_end", "product_date_start", "stock_date_end",
        "stock_date_start", "supplier",
    };
    std::string joined;
    for (const char* name : kNames) {
        if (!joined.empty()) joined += ';';
        joined += name;
        joined += ':';
        joined += itemText(reader, std::string("food_security/") + name);
    }
    joined += ';';
    return replaceAll(joined, ",", "，");
}

std::string progressLine(int workerNumber, std::string_view what, int rowNumber, int total,
                         std::string_view tail) {
    return "线程：" + std::to_string(workerNumber) + std::string(what) + std::to_string(rowNumber) + "/" +
           std::to_string(total) + std::string(tail);
}

// The seller's rules of one item, read once when the item starts, so that a change made on the
// settings page meanwhile applies to the next item whole.
class ItemRules {
public:
    ItemRules(const DownloadContext& itemContext, int worker, int row)
        : rules(itemContext.settings.sellerRules().current()),
          context(itemContext),
          workerNumber(worker),
          rowNumber(row) {}

    std::string title(std::string title) const {
        if (!rules.titleOn || title.empty()) return title;
        bool bounded = false;
        std::string ruled = ruledTitle(title, rules, bounded);
        if (bounded) {
            context.log.append(progressLine(workerNumber, "  第：", rowNumber, context.totalItems,
                                            " 个宝贝 标题按标题规则替换后超过" +
                                                std::to_string(kTitleWorkLimitBytes) +
                                                "字节，已在此截断后继续！"));
        }
        return ruled;
    }

    // The item's price and every SKU price change together or not at all: when the rule cannot
    // read one of them, or its result is not above 0 or above the marketplace's highest price,
    // every price stays as it is and one line says why.
    void prices(std::vector<std::string>& prices) const {
        if (!rules.priceOn) return;
        std::string refused;
        const PriceRuleOutcome outcome = ruleItemPrices(prices, rules, refused);
        if (outcome == PriceRuleOutcome::Ruled) return;
        const std::string why = outcome == PriceRuleOutcome::AboveHighest
                                    ? "”改价后超过平台最高价" + decimalText(kMaxMarketPriceMicros) + "元"
                                    : "”不是有效数字或改价后不大于0";
        context.log.append(progressLine(workerNumber, "  第：", rowNumber, context.totalItems,
                                        " 个宝贝 价格“" + refused + why + "，本宝贝的价格全部保持原价！"));
    }

    std::string stock(std::string quantity) const {
        if (rules.stockOn) return std::to_string(rules.stockQuantity);
        return quantity;
    }

private:
    SellerRules rules;
    const DownloadContext& context;
    int workerNumber;
    int rowNumber;
};

}  // namespace

bool isErrorReply(const XmlReader& reader) {
    return !reader.text("@1/msg").empty();
}

std::string cleanTitle(std::string_view title) {
    static const std::vector<Replacement> kEntities = {{"&amp;", " "}, {"amp;", ""}, {"&apos;", "'"}};
    return blankTitleMarks(applyReplacements(std::string(title), kEntities));
}

std::string freightPayerCode(std::string_view payer, bool layout4xChosen) {
    if (payer == "seller") return layout4xChosen ? "2" : "1";
    if (payer == "buyer") return layout4xChosen ? "1" : "2";
    if (payer.empty()) return "0";
    return std::string(payer);
}

std::string propsText(std::string_view props) {
    const std::size_t last = gbkFindLast(props, ";");
    if (last == 0) return std::string(props);
    return std::string(props) + ";";
}

std::string uploadStatusCode(std::string_view approveStatus) {
    if (approveStatus.empty()) return "100";
    if (approveStatus == "onsale") return "200";
    return std::string(approveStatus);
}

std::string cleanSellPoint(std::string_view sellPoint) {
    static const std::vector<Replacement> kSellPoint = {{"&amp;lt;", "<"},    {"&amp;gt;", ">"},
                                                        {"&amp;ldquo;", "“"}, {"&amp;rdquo;", "”"},
                                                        {"&amp;mdash;", "—"}, {"&amp;middot;", "·"}};
    return applyReplacements(std::string(sellPoint), kSellPoint);
}

namespace {

// Both descriptions begin with the same clean-up: quotes in their CSV form, full-width commas,
// tags, blanks and the typographic entities.
std::vector<Replacement> afterCommonDescriptionSteps(std::initializer_list<Replacement> rest) {
    std::vector<Replacement> list = {{"&quot;", "\"\""},   {",", "，"},           {"&lt;", "<"},
                                     {"&gt;", ">"},        {"&amp;nbsp;", " "},   {"&amp;ldquo;", "“"},
                                     {"&amp;rdquo;", "”"}, {"&amp;hellip;", "…"}, {"&amp;mdash;", "—"}};
    list.insert(list.end(), rest);
    return list;
}

}  // namespace

std::string cleanDescription(std::string_view description) {
    static const std::vector<Replacement> kDescription = afterCommonDescriptionSteps({
        {"\r\n", ""},
        {"\n", ""},
        {"&amp;plusmn;", "±"},
        {"&amp;Phi;", "Φ"},
        {"&amp;times;", "×"},
        {"&amp;deg;", "°"},
        {"_.webp", ""},  // an address ending in "_.webp" keeps the picture before it
        {"=\"\"//", "=\"\"http://"},
        {"https://i", "http://i"},
    });
    return replacedInPlace(description, kDescription);
}

std::string cleanWirelessDescription(std::string_view wirelessDescription) {
    static const std::vector<Replacement> kWireless = afterCommonDescriptionSteps({
        {"&amp;amp;mdash;", "—"},
        {"\r\n", ""},
        {"<img>//", "<img>http://"},
        {"https://i", "http://i"},
    });
    return replacedInPlace(wirelessDescription, kWireless);
}

std::string customPropertyAlias(std::string_view propertyAlias, std::string_view skuPropertyNames) {
    std::vector<std::string> pieces = gbkSplit(skuPropertyNames, ";");
    // The stretch after the last ";" is a piece only when it is not empty ("" gives no piece).
    if (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
    std::string list;
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        const std::string_view piece(*it);
        const std::size_t first = gbkFind(piece, ":");
        const std::size_t second = first == kNotFound ? kNotFound : gbkFind(piece, ":", first + 1);
        const std::size_t last = gbkFindLast(piece, ":");
        list += piece.substr(0, second);  // the whole piece when it has no second ":"
        if (last != kNotFound) list += gbkPrefix(piece.substr(last), 100);
        list += ';';
    }
    return std::string(propertyAlias) + ";" + list;
}

ItemRecord extractItemRecord(const XmlReader& reader, const ItemRow& row, int workerNumber, int rowNumber,
                             const DownloadContext& context) {
    const int total = context.totalItems;
    context.log.append(
        progressLine(workerNumber, "  开始获取 第：", rowNumber, total, " 个宝贝   基本信息！"));

    ItemRecord record;
    record.itemId = row.itemId;
    record.title = cleanTitle(itemText(reader, "title"));
    // A failed reply (empty title) gets no row: the rules leave it alone and log nothing.
    const bool ruled = !record.title.empty();
    const ItemRules rules(context, workerNumber, rowNumber);
    record.title = rules.title(std::move(record.title));
    record.cid = itemText(reader, "cid");
    record.sellerCids = itemText(reader, "seller_cids");
    record.locationState = itemText(reader, "location/state");
    record.locationCity = itemText(reader, "location/city");
    record.num = itemText(reader, "num");
    if (ruled) record.num = rules.stock(std::move(record.num));
    // prices[0] is the item's price, prices[k] that of SKU k.
    const int skuCount = reader.childCount(kItemPath + "skus");
    const auto skuPrefix = [](int k) { return kItemPath + "skus/@" + std::to_string(k); };
    std::vector<std::string> prices{itemText(reader, "price")};
    for (int k = 1; k <= skuCount; ++k) prices.push_back(reader.text(skuPrefix(k) + "/price"));
    if (ruled) rules.prices(prices);
    record.price = prices[0];
    record.features = itemText(reader, "features");
    record.itemSize = itemText(reader, "item_size");
    record.itemWeight = itemText(reader, "item_weight");
    record.foodSecurity = foodSecurityText(reader);
    record.validThru = itemText(reader, "valid_thru");
    record.freightPayer =
        freightPayerCode(itemText(reader, "freight_payer"), context.settings.layout4xChosen());
    record.emsFee = itemText(reader, "ems_fee");
    record.expressFee = itemText(reader, "express_fee");
    record.postFee = itemText(reader, "post_fee");
    record.listTime = itemText(reader, "list_time");
    record.props = propsText(itemText(reader, "props"));
    record.modified = itemText(reader, "modified");
    record.uploadStatus = uploadStatusCode(itemText(reader, "approve_status"));
    record.hasWarranty = itemText(reader, "has_warranty") == "true" ? "1" : "0";

    // Walking from the last SKU to the first and putting each block in front keeps document order.
    for (int k = skuCount; k >= 1; --k) {
        const std::string prefix = skuPrefix(k);
        const std::string& price = prices[static_cast<std::size_t>(k)];
        std::string quantity = reader.text(prefix + "/quantity");
        if (ruled) quantity = rules.stock(std::move(quantity));
        const std::string block = price + ":" + quantity + ":" + reader.text(prefix + "/outer_id") + ":" +
                                  reader.text(prefix + "/properties") + ";";
        record.skuProps = trimSpaces(block + record.skuProps);
        record.skuPropertyNames =
            trimSpaces(reader.text(prefix + "/properties_name") + ";" + record.skuPropertyNames);
    }
    record.skuProps += ';';
    if (context.settings.removeSaleProps()) record.skuProps.clear();

    record.inputPids = itemText(reader, "input_pids");
    record.inputStr = itemText(reader, "input_str");
    record.outerId = itemText(reader, "outer_id");
    const std::string alias = itemText(reader, "property_alias");
    record.propertyAlias = context.settings.collectCustomSaleProps()
                               ? customPropertyAlias(alias, record.skuPropertyNames)
                               : alias + ";";
    record.sellPoint = cleanSellPoint(itemText(reader, "sell_point"));

    context.log.append(
        progressLine(workerNumber, "  获取成功 第：", rowNumber, total, " 个宝贝   基本信息！"));
    context.log.append(
        progressLine(workerNumber, "  开始获取 第：", rowNumber, total, "  个宝贝   描述信息！"));

    record.description = cleanDescription(itemTextView(reader, "desc"));
    record.wirelessDescription = cleanWirelessDescription(itemTextView(reader, "wireless_desc"));

    context.log.append(
        progressLine(workerNumber, "  成功获取 第：", rowNumber, total, "  个宝贝   描述信息！"));
    return record;
}

}  // namespace kopirel
