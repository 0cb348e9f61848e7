#include "upload/schema_fill.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "text/gbk.h"
#include "upload/schema_check.h"

namespace kopirel {

namespace {

// ---- the row's texts -------------------------------------------------------------------------

struct PropertyPair {
    std::string pid;
    std::string vid;
};

// "pid:vid;pid:vid" (empty pieces and pieces without ":" are left out).
std::vector<PropertyPair> propertyPairs(std::string_view text) {
    std::vector<PropertyPair> out;
    for (const std::string& piece : gbkSplit(text, ";")) {
        const std::size_t colon = piece.find(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == piece.size()) continue;
        out.push_back({piece.substr(0, colon), piece.substr(colon + 1)});
    }
    return out;
}

std::optional<long long> wholeNumber(std::string_view text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// What the table reads from the row, worked out once.
struct RowFacts {
    std::vector<PropertyPair> props;                          // in the row's order
    std::map<std::string, std::vector<std::string>> vids;     // pid -> its vids, in order
    std::vector<std::pair<std::string, std::string>> inputs;  // pid -> GBK text
    std::map<std::string, std::string> aliases;               // "pid:vid" -> GBK alias (the first)
    std::set<std::string> salePids;                           // pids of the SKUs' properties
    std::map<std::string, std::string> fees;                  // fee id -> value, when the buyer pays
    std::string quantity;
};

RowFacts rowFacts(const UploadRow& row, std::vector<std::string>& notes) {
    RowFacts facts;
    facts.props = propertyPairs(row.props);
    for (const PropertyPair& p : facts.props) {
        std::vector<std::string>& vids = facts.vids[p.pid];
        if (std::find(vids.begin(), vids.end(), p.vid) == vids.end()) vids.push_back(p.vid);
    }
    if (!row.inputPids.empty()) {
        std::vector<std::string> pids = gbkSplit(row.inputPids, ",");
        // One input property holds the whole text, commas included; several pair up in order.
        std::vector<std::string> texts =
            pids.size() == 1 ? std::vector<std::string>{row.inputStr} : gbkSplit(row.inputStr, ",");
        if (texts.size() != pids.size()) {
            notes.push_back("用户输入属性的ID串（" + row.inputPids + "）与值（" + row.inputStr +
                            "）个数不一致，未填入");
        } else {
            for (std::size_t i = 0; i < pids.size(); ++i)
                if (!pids[i].empty() && !texts[i].empty()) facts.inputs.emplace_back(pids[i], texts[i]);
        }
    }
    // "pid:vid:alias;..." (the package's alias list may repeat an entry; the first counts).
    for (const std::string& piece : gbkSplit(row.propertyAlias, ";")) {
        const std::size_t first = piece.find(':');
        const std::size_t second = first == std::string::npos ? first : piece.find(':', first + 1);
        if (second == std::string::npos || second + 1 == piece.size()) continue;
        facts.aliases.emplace(piece.substr(0, second), piece.substr(second + 1));
    }
    // A sale property's field holds every value a SKU uses, also those the property list left out:
    // the platform refuses SKUs whose values the field does not hold.
    for (const SkuEntry& sku : row.skus) {
        for (const PropertyPair& p : propertyPairs(sku.properties)) {
            facts.salePids.insert(p.pid);
            std::vector<std::string>& vids = facts.vids[p.pid];
            if (std::find(vids.begin(), vids.end(), p.vid) == vids.end()) vids.push_back(p.vid);
        }
    }
    // The platform takes fees only from a buyer who pays the freight; a buyer-paid freight without
    // one such fee is free freight, which the seller pays.
    if (row.freightPayer == "buyer") {
        for (const auto& [id, fee] : {std::pair<const char*, const std::string&>{"post_fee", row.postFee},
                                      {"express_fee", row.expressFee},
                                      {"ems_fee", row.emsFee}})
            if (feeInRange(fee)) facts.fees.emplace(id, fee);
    }
    facts.quantity = row.num;
    if (!row.skus.empty()) {
        if (const auto sum = skuQuantitySum(row.skus)) facts.quantity = std::to_string(*sum);
    }
    return facts;
}

// ---- placing values --------------------------------------------------------------------------

std::string gbkName(const SchemaField& definition) {
    return utf8ToGbk(definition.name.empty() ? definition.id : definition.name);
}

bool holds(const SchemaField& field, std::string_view text) {
    return std::any_of(field.values.begin(), field.values.end(),
                       [&](const SchemaValue& v) { return v.text == text; });
}

// Adds `text` to a multi-valued field, sets it on any other.
void addValue(SchemaField& value, SchemaFieldType type, std::string text) {
    if (isMultiValued(type)) {
        if (!holds(value, text)) value.values.push_back({std::move(text), std::nullopt});
    } else {
        value.setValue(std::move(text));
    }
}

// The option whose value is `text`, else the one whose display name is `text`.
const SchemaOption* optionFor(const SchemaField& definition, std::string_view text) {
    if (const SchemaOption* o = definition.option(text)) return o;
    for (const SchemaOption& o : definition.options)
        if (o.displayName == text) return &o;
    return nullptr;
}

bool valueType(SchemaFieldType type) {
    return type != SchemaFieldType::Complex && type != SchemaFieldType::MultiComplex &&
           type != SchemaFieldType::Label;
}

// `utf8` as the value of a field of the definition's type: free text where the field has no
// options, else the option of that value or display name. False when it does not fit.
bool placeText(const SchemaField& definition, SchemaField& value, const std::string& utf8) {
    if (utf8.empty() || !valueType(definition.type)) return false;
    if (definition.options.empty()) {
        value.setValue(utf8);
        return true;
    }
    const SchemaOption* option = optionFor(definition, utf8);
    if (!option) return false;
    value.setValue(option->value);
    return true;
}

// An option value (a vid) into a field that offers it, or into one without options.
bool placeOption(const SchemaField& definition, SchemaField& value, const std::string& optionValue) {
    if (!valueType(definition.type)) return false;
    if (!definition.options.empty() && !definition.option(optionValue)) return false;
    addValue(value, definition.type, optionValue);
    return true;
}

// The option whose display name (GBK) contains one of `names`, else the first of `values` offered.
const SchemaOption* optionMeaning(const SchemaField& definition,
                                  std::initializer_list<std::string_view> names,
                                  std::initializer_list<std::string_view> values) {
    for (std::string_view name : names)
        for (const SchemaOption& o : definition.options)
            if (gbkContains(utf8ToGbk(o.displayName), name)) return &o;
    for (std::string_view v : values)
        if (const SchemaOption* o = definition.option(v)) return o;
    return nullptr;
}

// ---- the fill --------------------------------------------------------------------------------

struct Fill {
    SchemaDocument& document;
    const SchemaFillInput& input;
    RowFacts facts;
    SchemaFillResult result;
    std::set<std::string> consideredPids;  // pids a property field of the document took up
    std::optional<std::vector<std::string>> mainPictures;

    const UploadRow& row() const { return input.row; }

    void note(std::string gbk) {
        if (std::find(result.notes.begin(), result.notes.end(), gbk) == result.notes.end())
            result.notes.push_back(std::move(gbk));
    }

    std::string remote(const std::string& localFile) {
        return input.remotePicture ? input.remotePicture(localFile) : std::string();
    }

    // The addresses of the first five main pictures that have one, in position order.
    const std::vector<std::string>& pictures() {
        if (mainPictures) return *mainPictures;
        std::vector<PackagePicture> ordered = row().mainPictures;
        std::stable_sort(
            ordered.begin(), ordered.end(),
            [](const PackagePicture& a, const PackagePicture& b) { return a.position < b.position; });
        mainPictures.emplace();
        for (const PackagePicture& picture : ordered) {
            if (mainPictures->size() == 5) break;
            std::string address = remote(picture.file);
            if (address.empty()) {
                note("主图" + std::to_string(picture.position + 1) + "没有图片空间地址，未填入");
            } else {
                mainPictures->push_back(std::move(address));
            }
        }
        return *mainPictures;
    }
};

// Where a value goes: a top-level field (its own definition), or a sub-field of a complex
// field's value.
struct Slot {
    const SchemaField& definition;
    SchemaField* top = nullptr;
    SchemaField* owner = nullptr;
    std::string key;  // what the table entry's "*" matched

    SchemaField& value() const { return top ? *top : owner->complexValue().field(definition); }
};

// A custom value (text the seller entered instead of an option) in the form the field offers:
// free text where it has no options; with the option "-1", "-1" and the text in the companion
// in_<id> when there is one, else the new flow's <value inputValue="text">-1</value>.
bool placeCustom(Fill& fill, const Slot& slot, const std::string& utf8) {
    const SchemaField& d = slot.definition;
    if (utf8.empty() || !valueType(d.type)) return false;
    if (d.options.empty()) return placeText(d, slot.value(), utf8);
    if (!d.option("-1")) return false;
    if (slot.top) return setCustomValue(fill.document, slot.top->id, utf8, "-1");
    // The companion first: making a row field may move the row's other fields.
    if (const SchemaField* companion = slot.owner->subField("in_" + d.id)) {
        slot.owner->complexValue().field(*companion).setValue(utf8);
        addValue(slot.value(), d.type, "-1");
        return true;
    }
    SchemaField& value = slot.value();
    SchemaValue custom{"-1", utf8};
    if (d.type == SchemaFieldType::MultiCheck) {
        value.values.push_back(std::move(custom));
    } else {
        value.values = {std::move(custom)};
    }
    return true;
}

bool fillText(const Slot& slot, const std::string& gbk) {
    // Checked before the slot's value is touched, which makes a complex field's row field.
    return !gbk.empty() && placeText(slot.definition, slot.value(), gbkToUtf8(gbk));
}

bool fillTitle(Fill& f, const Slot& s) {
    return fillText(s, f.row().title);
}

bool fillSellPoint(Fill& f, const Slot& s) {
    return fillText(s, f.row().sellPoint);
}

// sell_points/sell_point_N: the row has one sell point, the first.
bool fillSellPointN(Fill& f, const Slot& s) {
    return s.key == "0" && fillText(s, f.row().sellPoint);
}

bool fillPrice(Fill& f, const Slot& s) {
    return fillText(s, f.row().price);
}

bool fillQuantity(Fill& f, const Slot& s) {
    return fillText(s, f.facts.quantity);
}

bool fillOuterId(Fill& f, const Slot& s) {
    return fillText(s, f.row().outerId);
}

bool fillDescription(Fill& f, const Slot& s) {
    return fillText(s, f.input.description);
}

bool fillProvince(Fill& f, const Slot& s) {
    return fillText(s, f.row().locationState);
}

bool fillCity(Fill& f, const Slot& s) {
    return fillText(s, f.row().locationCity);
}

// item_images as one list of addresses.
bool fillImageList(Fill& f, const Slot& s) {
    const std::vector<std::string>& pictures = f.pictures();
    if (pictures.empty()) return false;
    if (!isMultiValued(s.definition.type)) return placeText(s.definition, s.value(), pictures.front());
    s.value().setValues(pictures);
    return true;
}

// item_images/item_image_N: the N-th of the first five.
bool fillImage(Fill& f, const Slot& s) {
    const std::vector<std::string>& pictures = f.pictures();
    const auto index = wholeNumber(s.key);
    return index && static_cast<std::size_t>(*index) < pictures.size() &&
           placeText(s.definition, s.value(), pictures[static_cast<std::size_t>(*index)]);
}

bool fillItemStatus(Fill& f, const Slot& s) {
    const SchemaField& d = s.definition;
    const std::string_view code = f.input.onsale ? "0" : "2";
    if (d.options.empty()) return placeText(d, s.value(), std::string(code));
    const SchemaOption* o =
        f.input.onsale ? optionMeaning(d, {"出售中"}, {code}) : optionMeaning(d, {"仓库中"}, {code});
    if (!o) {
        f.note(gbkName(d) + "没有“" + (f.input.onsale ? "出售中" : "仓库中") + "”这一项，未填入");
        return false;
    }
    s.value().setValue(o->value);
    return true;
}

bool fillFreightPayer(Fill& f, const Slot& s) {
    const SchemaField& d = s.definition;
    const bool buyer = !f.facts.fees.empty();
    const std::string_view code = buyer ? "1" : "2";  // the platform's values: 1 buyer, 2 seller
    if (d.options.empty()) return placeText(d, s.value(), std::string(code));
    const SchemaOption* o =
        buyer ? optionMeaning(d, {"买家"}, {"buyer", code}) : optionMeaning(d, {"卖家"}, {"seller", code});
    if (!o) return false;
    s.value().setValue(o->value);
    return true;
}

// How a paying buyer is charged: by the fees (not a postage template, which the row lacks).
bool fillFreightByBuyer(Fill& f, const Slot& s) {
    return !f.facts.fees.empty() && placeOption(s.definition, s.value(), "freight_details");
}

bool fillFee(Fill& f, const Slot& s) {
    const auto fee = f.facts.fees.find(s.definition.id);
    return fee != f.facts.fees.end() && fillText(s, fee->second);
}

// The sub-field of a sale property in a SKU or sale-property picture row.
const SchemaField* salePropertyField(const SchemaField& owner, const std::string& pid) {
    if (const SchemaField* d = owner.subField("prop_" + pid)) return d;
    return owner.subField("p-" + pid);
}

std::string valueLabel(const Fill& f, const std::string& pid, const std::string& vid) {
    const auto alias = f.facts.aliases.find(pid + ":" + vid);
    return alias == f.facts.aliases.end() ? vid : vid + "（" + alias->second + "）";
}

// prop_<PID>, catProp/p-<PID>: the row's input text for the pid, else its vids.
bool fillProperty(Fill& f, const Slot& s) {
    const std::string& pid = s.key;
    const SchemaField& d = s.definition;
    f.consideredPids.insert(pid);
    const auto input = std::find_if(f.facts.inputs.begin(), f.facts.inputs.end(),
                                    [&](const auto& entry) { return entry.first == pid; });
    // A value the field offers is the platform's own; the seller's typed text goes in only where
    // the row has no such value (a package may carry both for one property, the brand say).
    const auto listed = f.facts.vids.find(pid);
    const bool offeredValue =
        listed != f.facts.vids.end() && std::any_of(listed->second.begin(), listed->second.end(),
                                                    [&](const std::string& vid) { return d.option(vid); });
    if (input != f.facts.inputs.end() && !offeredValue) {
        const std::string text = gbkToUtf8(input->second);
        if ((d.options.empty() || optionFor(d, text)) && placeText(d, s.value(), text)) return true;
        if (placeCustom(f, s, text)) return true;
        f.note("属性“" + gbkName(d) + "”：“" + input->second + "”不是可选的值，也不能自定义，未填入");
        return false;
    }
    const auto found = f.facts.vids.find(pid);
    if (found == f.facts.vids.end() || !valueType(d.type)) return false;
    const std::vector<std::string>& vids = found->second;
    auto aliasText = [&](const std::string& vid) {
        const auto alias = f.facts.aliases.find(pid + ":" + vid);
        return alias == f.facts.aliases.end() ? std::string() : gbkToUtf8(alias->second);
    };
    auto unplaced = [&](const std::string& vid) {
        f.note("属性“" + gbkName(d) + "”的值" + valueLabel(f, pid, vid) +
               "不是可选的值，也不能自定义，未填入");
    };
    // A field of free text takes the value's alias as its text.
    if (d.options.empty()) {
        const std::string alias = aliasText(vids.front());
        if (!alias.empty() && placeText(d, s.value(), alias)) return true;
        unplaced(vids.front());
        return false;
    }
    std::vector<std::string> offered;
    std::vector<std::string> others;
    for (const std::string& vid : vids) (d.option(vid) ? offered : others).push_back(vid);
    const bool multi = d.type == SchemaFieldType::MultiCheck;
    bool placed = false;
    if (!offered.empty()) {
        if (multi) {
            s.value().setValues(offered);
        } else {
            s.value().setValue(offered.front());
        }
        placed = true;
    }
    // The rest as custom values: a single value only while nothing was placed, and the form
    // holds one custom text.
    bool customPlaced = false;
    for (const std::string& vid : others) {
        if ((multi || !placed) && !customPlaced && placeCustom(f, s, aliasText(vid))) {
            placed = customPlaced = true;
        } else if (!placed || multi) {
            unplaced(vid);
        }
    }
    return placed;
}

// sku: one row per SKU entry.
bool fillSkus(Fill& f, const Slot& s) {
    const std::vector<SkuEntry>& skus = f.row().skus;
    if (skus.empty() || s.definition.type != SchemaFieldType::MultiComplex) return false;
    SchemaField& field = s.value();
    field.rows.clear();
    for (const SkuEntry& sku : skus) {
        ComplexRow& row = field.addRow();
        for (const PropertyPair& p : propertyPairs(sku.properties)) {
            const SchemaField* d = salePropertyField(field, p.pid);
            if (!d) {
                f.note("SKU表没有销售属性" + p.pid + "，SKU（" + sku.properties + "）的这个值未填入");
            } else if (valueType(d->type) && (d->options.empty() || d->option(p.vid))) {
                placeOption(*d, row.field(*d), p.vid);
            } else {
                f.note("销售属性“" + gbkName(*d) + "”的值" + valueLabel(f, p.pid, p.vid) +
                       "不是可选的值，未填入");
            }
        }
        for (const auto& [id, text] : {std::pair<const char*, const std::string&>{"sku_price", sku.price},
                                       {"sku_quantity", sku.quantity},
                                       {"sku_outerId", sku.outerId},
                                       {"sku_outer_id", sku.outerId}}) {
            const SchemaField* d = field.subField(id);
            if (d && !text.empty()) placeText(*d, row.field(*d), gbkToUtf8(text));
        }
    }
    return true;
}

// prop_extend_<PID>: a row per value of the sale property that has a picture or an alias.
bool fillPropertyPictures(Fill& f, const Slot& s) {
    const std::string& pid = s.key;
    if (s.definition.type != SchemaFieldType::MultiComplex) return false;
    SchemaField& field = s.value();
    const SchemaField* valueField = salePropertyField(field, pid);
    if (!valueField) return false;
    std::vector<std::string> vids;
    std::map<std::string, std::string> pictureFiles;
    auto add = [&](const std::string& vid) {
        if (std::find(vids.begin(), vids.end(), vid) == vids.end()) vids.push_back(vid);
    };
    for (const PackagePicture& picture : f.row().propertyPictures) {
        const std::vector<PropertyPair> pairs = propertyPairs(picture.properties);
        if (pairs.size() != 1 || pairs.front().pid != pid) continue;
        add(pairs.front().vid);
        pictureFiles.emplace(pairs.front().vid, picture.file);
    }
    for (const SkuEntry& sku : f.row().skus)
        for (const PropertyPair& p : propertyPairs(sku.properties))
            if (p.pid == pid && f.facts.aliases.contains(pid + ":" + p.vid)) add(p.vid);
    field.rows.clear();
    for (const std::string& vid : vids) {
        std::string image;
        if (const auto file = pictureFiles.find(vid); file != pictureFiles.end()) {
            image = f.remote(file->second);
            if (image.empty()) f.note("销售属性图片" + pid + ":" + vid + "没有图片空间地址，未填入");
        }
        const auto alias = f.facts.aliases.find(pid + ":" + vid);
        if (image.empty() && alias == f.facts.aliases.end()) continue;
        if (!valueField->options.empty() && !valueField->option(vid)) {
            f.note("销售属性“" + gbkName(*valueField) + "”的值" + valueLabel(f, pid, vid) +
                   "不是可选的值，未填入");
            continue;
        }
        ComplexRow& row = field.addRow();
        placeOption(*valueField, row.field(*valueField), vid);
        if (const SchemaField* d = field.subField("alias_name"); d && alias != f.facts.aliases.end())
            placeText(*d, row.field(*d), gbkToUtf8(alias->second));
        if (const SchemaField* d = field.subField("prop_image"); d && !image.empty())
            placeText(*d, row.field(*d), image);
    }
    return !field.rows.empty();
}

using FillFunction = bool (*)(Fill&, const Slot&);

// A field path of the document ("location/prov": a sub-field of a complex field) and what goes
// there. A "*" stands for digits (a property's pid, a picture's number) and hands them to the
// function.
struct FillEntry {
    std::string_view path;
    FillFunction fill;
};

// The field ids Kopirel knows. A new id is one more line.
constexpr FillEntry kFillTable[] = {
    {"title", fillTitle},
    {"sell_points", fillSellPoint},  // a multiInput
    {"sell_points/sell_point_*", fillSellPointN},
    {"sell_point", fillSellPoint},
    {"price", fillPrice},
    {"quantity", fillQuantity},
    {"outer_id", fillOuterId},
    {"outerId", fillOuterId},
    {"item_images", fillImageList},  // a list of addresses rather than a complex
    {"item_images/item_image_*", fillImage},
    {"description", fillDescription},
    {"desc", fillDescription},
    {"descForPC", fillDescription},
    {"location/prov", fillProvince},
    {"location/city", fillCity},
    {"item_status", fillItemStatus},
    {"freight_payer", fillFreightPayer},
    {"freight_by_buyer", fillFreightByBuyer},
    {"post_fee", fillFee},
    {"express_fee", fillFee},
    {"ems_fee", fillFee},
    {"freight/post_fee", fillFee},
    {"freight/express_fee", fillFee},
    {"freight/ems_fee", fillFee},
    {"prop_*", fillProperty},
    {"catProp/p-*", fillProperty},
    {"sku", fillSkus},
    {"prop_extend_*", fillPropertyPictures},
};

// The entry for `path`, with what its "*" matched in `key`.
const FillEntry* tableEntry(std::string_view path, std::string& key) {
    for (const FillEntry& entry : kFillTable) {
        const std::size_t star = entry.path.find('*');
        if (star == std::string_view::npos) {
            if (entry.path != path) continue;
            key.clear();
            return &entry;
        }
        const std::string_view prefix = entry.path.substr(0, star);
        const std::string_view suffix = entry.path.substr(star + 1);
        if (path.size() <= prefix.size() + suffix.size() || !path.starts_with(prefix) ||
            !path.ends_with(suffix))
            continue;
        const std::string_view middle =
            path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
        if (!std::all_of(middle.begin(), middle.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        key.assign(middle);
        return &entry;
    }
    return nullptr;
}

void fillFromTable(Fill& fill) {
    std::string key;
    for (SchemaField& field : fill.document.fields) {
        if (field.type == SchemaFieldType::Complex) {
            for (const SchemaField& sub : field.fields) {
                const std::string path = field.id + "/" + sub.id;
                if (const FillEntry* entry = tableEntry(path, key)) {
                    if (entry->fill(fill, Slot{sub, nullptr, &field, key}))
                        fill.result.filledIds.push_back(path);
                }
            }
            continue;
        }
        if (const FillEntry* entry = tableEntry(field.id, key)) {
            if (entry->fill(fill, Slot{field, &field, nullptr, key}))
                fill.result.filledIds.push_back(field.id);
        }
    }
    // What no field of the document took; sale properties go through the SKU table.
    for (const PropertyPair& p : fill.facts.props) {
        if (fill.consideredPids.contains(p.pid) || fill.facts.salePids.contains(p.pid)) continue;
        fill.note("类目规则中没有属性" + p.pid + "，值" + valueLabel(fill, p.pid, p.vid) + "未填入");
    }
    for (const auto& [pid, text] : fill.facts.inputs) {
        if (!fill.consideredPids.contains(pid))
            fill.note("类目规则中没有属性" + pid + "，输入值“" + text + "”未填入");
    }
    if (!fill.row().skus.empty()) {
        const SchemaField* sku = fill.document.find("sku");
        if (!sku || sku->type != SchemaFieldType::MultiComplex)
            fill.note("类目规则中没有SKU表，" + std::to_string(fill.row().skus.size()) + "个SKU未填入");
    }
}

// The field of an answer's path: "id", "id/sub" (a complex field's value) or "id[n]/sub" (row n
// of a multiComplex field, 1-based, when the row exists). Null for a path the document lacks.
SchemaField* answerTarget(SchemaDocument& document, const std::string& path, SchemaFieldType& type) {
    const std::size_t slash = path.find('/');
    std::string topId = path.substr(0, slash);
    std::optional<std::size_t> rowNumber;
    if (const std::size_t open = topId.find('['); open != std::string::npos && topId.back() == ']') {
        const auto n = wholeNumber(std::string_view(topId).substr(open + 1, topId.size() - open - 2));
        if (!n || *n < 1) return nullptr;
        rowNumber = static_cast<std::size_t>(*n);
        topId.resize(open);
    }
    SchemaField* top = document.find(topId);
    if (!top) return nullptr;
    if (slash == std::string::npos) {
        type = top->type;
        return rowNumber || !valueType(top->type) ? nullptr : top;
    }
    const SchemaField* definition = top->subField(std::string_view(path).substr(slash + 1));
    if (!definition || !valueType(definition->type)) return nullptr;
    ComplexRow* row = nullptr;
    if (top->type == SchemaFieldType::Complex && !rowNumber) {
        row = &top->complexValue();
    } else if (top->type == SchemaFieldType::MultiComplex && rowNumber && *rowNumber <= top->rows.size()) {
        row = &top->rows[*rowNumber - 1];
    }
    if (!row) return nullptr;
    type = definition->type;
    return &row->field(*definition);
}

void applyAnswers(Fill& fill) {
    if (!fill.input.answers) return;
    for (const auto& [path, values] : *fill.input.answers) {
        std::vector<std::string> texts;
        for (const std::string& v : values)
            if (!v.empty()) texts.push_back(v);
        if (texts.empty()) continue;
        SchemaFieldType type = SchemaFieldType::Input;
        SchemaField* target = answerTarget(fill.document, path, type);
        if (!target || target->hasValue()) continue;
        if (isMultiValued(type)) {
            target->setValues(std::move(texts));
        } else {
            target->setValue(std::move(texts.front()));
        }
        fill.result.filledIds.push_back(path);
    }
}

}  // namespace

SchemaFillResult fillSchemaDocument(SchemaDocument& document, const SchemaFillInput& input) {
    Fill fill{document, input, {}, {}, {}, std::nullopt};
    fill.facts = rowFacts(input.row, fill.result.notes);
    fillFromTable(fill);
    applyAnswers(fill);
    applySchemaDefaults(document);
    return std::move(fill.result);
}

}  // namespace kopirel
