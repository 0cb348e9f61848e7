// The platform's schema publishing methods: the markets, a category's rule document, the values of a
// cascading property, submitting a filled document as a new item, and the three edit methods. A
// submitted document is read, stripped of the fields the platform ignores (unknown, disabled) and
// checked against the category's rules by the simulator's own checker; the item it makes is stored
// with the parameters item.add would have had, so the look-ups and the shop view treat both alike.

#include <set>

#include "sim_gateway.h"
#include "sim_rules.h"
#include "sim_shop.h"

namespace kopirel::sim {
namespace {

const std::set<std::string> kPublishMethods = {
    "alibaba.item.publish.market.get", "alibaba.item.publish.schema.get", "alibaba.item.publish.props.get",
    "alibaba.item.publish.submit",     "alibaba.item.edit.schema.get",    "alibaba.item.edit.submit",
    "alibaba.item.edit.fastupdate"};

// "alibaba.item.publish.submit" -> {"alibaba_item_publish_submit_response": BODY}: the gateway drops
// only a "taobao." prefix from the envelope's name.
ShopAnswer answer(const std::string& method, const std::string& body) {
    std::string name = method.rfind("taobao.", 0) == 0 ? method.substr(7) : method;
    for (char& c : name) c = c == '.' ? '_' : c;
    return shopJson("{" + jsonText(name + "_response") + ":" + body + "}");
}

ShopAnswer missing(const std::string& name) {
    return shopError(40, "Missing required arguments:" + name, "isv.missing-parameter:" + name);
}

ShopAnswer invalid(const std::string& name, const std::string& subMsg) {
    return shopError(15, "Remote service error", "isv.invalid-parameter:" + name, subMsg);
}

ShopAnswer unreadable() {
    return shopError(15, "Remote service error", "isv.parameter-parase-error:xml_data",
                     "入参数据无法被转换识别");
}

ShopAnswer refused(const CheckFailure& fault) {
    if (fault.kind == "picture") {
        return shopError(15, "Remote service error",
                         "isv.invalid-parameters:item_wldescription_content_image_or_flash_error",
                         fault.subMsg);
    }
    return invalid(fault.field, fault.subMsg);
}

std::string pidOf(const std::string& id) {
    for (const char* prefix : {"prop_", "p-"}) {
        if (id.rfind(prefix, 0) == 0) return id.substr(std::string(prefix).size());
    }
    return {};
}

// The parts of a list; none of an empty text.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; !text.empty();) {
        const std::size_t end = text.find(separator, at);
        parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : separator) + part;
    return out;
}

FilledField simple(const std::string& type, const std::string& text) {
    FilledField field;
    field.type = type;
    if (!text.empty()) field.values.push_back({text, std::nullopt});
    return field;
}

std::string mapped(const std::string& value,
                   std::initializer_list<std::pair<const char*, const char*>> table) {
    for (const auto& [from, to] : table) {
        if (value == from) return to;
    }
    return {};
}

// The category's properties: top-level prop_<PID> fields and catProp's p-<PID> fields, with the
// document's values.
template <class Visit>
void eachProperty(const RuleDocument& rules, const FilledRow& fields, Visit visit) {
    for (const FieldSpec& spec : rules.fields) {
        if (spec.id == "catProp") {
            const FilledField* value = fields.find("catProp");
            const FilledRow* row = value && !value->rows.empty() ? &value->rows.front() : nullptr;
            for (const FieldSpec& sub : spec.fields) visit(sub, row ? row->find(sub.id) : nullptr, row);
        } else if (spec.id.rfind("prop_", 0) == 0 && spec.type != "multiComplex") {
            visit(spec, fields.find(spec.id), &fields);
        }
    }
}

// Item fields of the item.add parameters, for an item that was added with item.add and is now
// read or edited through the schema methods.
FilledRow fieldsFromParams(const Pairs& params, const RuleDocument& rules) {
    FilledRow row;
    auto put = [&](const char* id, const std::string& type, const std::string& text) {
        if (rules.find(id) && !text.empty()) row.fields[id] = simple(type, text);
    };
    put("title", "input", pairValue(params, "title"));
    put("price", "input", pairValue(params, "price"));
    put("quantity", "input", pairValue(params, "num"));
    put(rules.find("outerId") ? "outerId" : "outer_id", "input", pairValue(params, "outer_id"));
    put("description", "input", pairValue(params, "desc"));
    put("item_type", "singleCheck", mapped(pairValue(params, "type"), {{"fixed", "b"}, {"auction", "a"}}));
    put("stuff_status", "singleCheck",
        mapped(pairValue(params, "stuff_status"), {{"new", "5"}, {"second", "6"}, {"unused", "7"}}));
    put("item_status", "singleCheck",
        mapped(pairValue(params, "approve_status").empty() ? "onsale" : pairValue(params, "approve_status"),
               {{"onsale", "0"}, {"instock", "2"}}));
    put("freight_payer", "singleCheck",
        mapped(pairValue(params, "freight_payer"), {{"seller", "2"}, {"buyer", "1"}}));
    FilledField location;
    location.type = "complex";
    location.rows.emplace_back().fields = {{"prov", simple("input", pairValue(params, "location.state"))},
                                           {"city", simple("input", pairValue(params, "location.city"))}};
    row.fields["location"] = location;
    // pid:vid pairs into the property fields that offer them.
    std::map<std::string, std::vector<std::string>> vids;
    for (const std::string& pair : split(pairValue(params, "props"), ';')) {
        const std::size_t colon = pair.find(':');
        if (colon != std::string::npos) vids[pair.substr(0, colon)].push_back(pair.substr(colon + 1));
    }
    FilledRow catProp;
    eachProperty(rules, row, [&](const FieldSpec& spec, const FilledField*, const FilledRow*) {
        const auto found = vids.find(pidOf(spec.id));
        if (found == vids.end()) return;
        FilledField value;
        value.type = spec.type;
        for (const std::string& vid : found->second) {
            if (spec.hasOption(vid)) value.values.push_back({vid, std::nullopt});
        }
        if (value.values.empty()) return;
        if (spec.multiValued() || value.values.size() == 1)
            (spec.id.rfind("p-", 0) == 0 ? catProp : row).fields[spec.id] = value;
    });
    if (!catProp.fields.empty()) {
        FilledField owner;
        owner.type = "complex";
        owner.rows.push_back(catProp);
        row.fields["catProp"] = owner;
    }
    const std::string skuProperties = pairValue(params, "sku_properties");
    const FieldSpec* skuSpec = rules.find("sku");
    if (!skuProperties.empty() && skuSpec) {
        const auto properties = split(skuProperties, ',');
        const auto quantities = split(pairValue(params, "sku_quantities"), ',');
        const auto prices = split(pairValue(params, "sku_prices"), ',');
        const auto outerIds = split(pairValue(params, "sku_outer_ids"), ',');
        FilledField sku;
        sku.type = "multiComplex";
        for (std::size_t k = 0; k < properties.size(); ++k) {
            FilledRow& skuRow = sku.rows.emplace_back();
            for (const std::string& pair : split(properties[k], ';')) {
                const std::string pid = pair.substr(0, pair.find(':'));
                const std::string vid =
                    pair.find(':') == std::string::npos ? "" : pair.substr(pair.find(':') + 1);
                for (const FieldSpec& sub : skuSpec->fields) {
                    if (pidOf(sub.id) == pid) skuRow.fields[sub.id] = simple("singleCheck", vid);
                }
            }
            auto at = [k](const std::vector<std::string>& list) {
                return k < list.size() ? list[k] : std::string();
            };
            skuRow.fields["sku_price"] = simple("input", at(prices));
            skuRow.fields["sku_quantity"] = simple("input", at(quantities));
            if (!at(outerIds).empty()) skuRow.fields["sku_outerId"] = simple("input", at(outerIds));
        }
        row.fields["sku"] = sku;
    }
    return row;
}

void jsonOfRow(std::string& out, const FilledRow& row);

void jsonOfField(std::string& out, const FilledField& field) {
    if (field.type == "multiComplex") {
        out += "[";
        for (std::size_t k = 0; k < field.rows.size(); ++k) {
            if (k > 0) out += ",";
            jsonOfRow(out, field.rows[k]);
        }
        out += "]";
        return;
    }
    if (field.type == "complex") {
        if (field.rows.empty()) return void(out += "{}");
        return jsonOfRow(out, field.rows.front());
    }
    auto value = [](const FilledValue& v) {
        if (!v.inputValue) return jsonText(v.text);
        return "{\"value\":" + jsonText(v.text) + ",\"inputValue\":" + jsonText(*v.inputValue) + "}";
    };
    if (field.type == "multiCheck" || field.type == "multiInput") {
        out += "[";
        for (std::size_t k = 0; k < field.values.size(); ++k)
            out += (k > 0 ? "," : "") + value(field.values[k]);
        out += "]";
        return;
    }
    out += field.values.empty() ? std::string("\"\"") : value(field.values.front());
}

void jsonOfRow(std::string& out, const FilledRow& row) {
    out += "{";
    bool first = true;
    for (const auto& [id, field] : row.fields) {
        if (!first) out += ",";
        first = false;
        out += jsonText(id) + ":";
        jsonOfField(out, field);
    }
    out += "}";
}

}  // namespace

bool ShopPlatform::isPublishMethod(const std::string& method) {
    return kPublishMethods.count(method) > 0;
}

std::string ShopPlatform::spaceDigest(const std::string& address, const std::string& pictureBase) const {
    const std::string prefix = pictureBase + "/space/";
    if (address.rfind(prefix, 0) != 0) return {};
    const std::string name = address.substr(prefix.size());
    for (const auto& [file, digest] : space) {
        if (file == name) return digest;
    }
    return {};
}

Pairs ShopPlatform::paramsFromFields(const std::string& cid, const RuleDocument& rules,
                                     const FilledRow& fields) const {
    Pairs p;
    auto add = [&](const char* name, const std::string& value) {
        if (!value.empty()) p.emplace_back(name, value);
    };
    add("title", fields.text("title"));
    add("cid", cid);
    add("price", fields.text("price"));
    add("num", fields.text("quantity"));
    add("type", mapped(fields.text("item_type"), {{"b", "fixed"}, {"a", "auction"}}));
    add("stuff_status",
        mapped(fields.text("stuff_status"), {{"5", "new"}, {"6", "second"}, {"7", "unused"}}));
    add("outer_id", fields.text("outer_id").empty() ? fields.text("outerId") : fields.text("outer_id"));
    add("desc", fields.text("description"));
    const std::string status = fields.text("item_status");
    add("approve_status", status.empty() ? "" : status == "0" ? "onsale" : "instock");
    add("list_time", fields.text("start_time"));
    std::vector<std::string> props;
    std::vector<std::string> inputPids;
    std::vector<std::string> inputTexts;
    eachProperty(rules, fields, [&](const FieldSpec& spec, const FilledField* value, const FilledRow* row) {
        const std::string pid = pidOf(spec.id);
        if (!value || pid.empty()) return;
        for (const FilledValue& v : value->values) {
            if (spec.type == "input" || spec.type == "multiInput") {
                if (v.text.empty()) continue;
                inputPids.push_back(pid);
                inputTexts.push_back(v.text);
            } else if (v.text == "-1") {
                const std::string custom =
                    v.inputValue ? *v.inputValue : (row ? row->text("in_" + spec.id) : std::string());
                inputPids.push_back(pid);
                inputTexts.push_back(custom);
            } else if (!v.text.empty()) {
                props.push_back(pid + ":" + v.text);
            }
        }
    });
    add("props", joined(props, ";"));
    add("input_pids", joined(inputPids, ","));
    add("input_str", joined(inputTexts, ","));
    if (const FilledField* location = fields.find("location"); location && !location->rows.empty()) {
        add("location.state", location->rows.front().text("prov"));
        add("location.city", location->rows.front().text("city"));
    }
    const std::string payer = fields.text("freight_payer");
    add("freight_payer", mapped(payer, {{"2", "seller"}, {"1", "buyer"}}));
    if (const FilledField* freight = fields.find("freight"); freight && !freight->rows.empty()) {
        for (const char* fee : {"post_fee", "express_fee", "ems_fee"})
            add(fee, freight->rows.front().text(fee));
    }
    add("postage_id", fields.text("postage_id"));
    const FilledField* sku = fields.find("sku");
    const FieldSpec* skuSpec = rules.find("sku");
    if (sku && skuSpec && !sku->rows.empty()) {
        std::vector<std::string> properties, quantities, prices, outerIds;
        for (const FilledRow& row : sku->rows) {
            std::vector<std::string> pairs;
            for (const FieldSpec& sub : skuSpec->fields) {
                if (!pidOf(sub.id).empty() && !row.text(sub.id).empty())
                    pairs.push_back(pidOf(sub.id) + ":" + row.text(sub.id));
            }
            properties.push_back(joined(pairs, ";"));
            quantities.push_back(row.text("sku_quantity"));
            prices.push_back(row.text("sku_price"));
            outerIds.push_back(row.text("sku_outerId"));
        }
        add("sku_properties", joined(properties, ","));
        add("sku_quantities", joined(quantities, ","));
        add("sku_prices", joined(prices, ","));
        if (!joined(outerIds, "").empty()) add("sku_outer_ids", joined(outerIds, ","));
    }
    return p;
}

void ShopPlatform::takePictures(Item& item, const FilledRow& fields, const std::string& pictureBase,
                                bool mainPictures, bool propertyPictures) const {
    if (mainPictures) item.images.clear();
    if (propertyPictures) item.propImages.clear();
    if (const FilledField* images = fields.find("item_images");
        mainPictures && images && !images->rows.empty()) {
        for (int n = 0; n < 5; ++n) {
            const std::string digest =
                spaceDigest(images->rows.front().text("item_image_" + std::to_string(n)), pictureBase);
            if (!digest.empty()) item.images[n] = digest;
        }
    }
    for (const auto& [id, field] : fields.fields) {
        if (!propertyPictures || id.rfind("prop_extend_", 0) != 0) continue;
        const std::string pid = id.substr(12);
        for (const FilledRow& row : field.rows) {
            const std::string vid =
                row.text("prop_" + pid).empty() ? row.text("p-" + pid) : row.text("prop_" + pid);
            const std::string digest = spaceDigest(row.text("prop_image"), pictureBase);
            if (!vid.empty() && !digest.empty()) item.propImages[pid + ":" + vid] = digest;
        }
    }
}

std::string ShopPlatform::publishedJson(const Item& item) {
    std::string out = "\"published_by\":" + jsonText(item.publishedBy) +
                      ",\"cid\":" + jsonText(pairValue(item.params, "cid")) +
                      ",\"desc\":" + jsonText(pairValue(item.params, "desc")) +
                      ",\"props\":" + jsonText(pairValue(item.params, "props")) +
                      ",\"location\":{\"state\":" + jsonText(pairValue(item.params, "location.state")) +
                      ",\"city\":" + jsonText(pairValue(item.params, "location.city")) +
                      "},\"edits\":" + std::to_string(item.edits) + ",\"fields\":";
    jsonOfRow(out, item.fields);
    return out + ",\"schema\":" + jsonText(item.schema);
}

ShopAnswer ShopPlatform::publishCall(const std::string& method, const ShopRequest& request,
                                     const std::string& seller, const std::string& pictureBase) {
    const Pairs& p = request.pairs;
    if (method == "alibaba.item.publish.market.get") return answer(method, "{\"markets\":\"taobao\"}");
    if (method == "alibaba.item.edit.schema.get") {
        const std::string itemId = pairValue(p, "item_id");
        if (itemId.empty()) return missing("item_id");
        for (const Item& item : items) {
            if (item.numIid != itemId || item.seller != seller) continue;
            std::optional<RuleDocument> rules =
                categoryRuleDocument(pairValue(item.params, "cid"), options.shops);
            if (!rules) break;
            rules->root = "itemSchema";
            const FilledRow values =
                item.publishedBy == "schema" ? item.fields : fieldsFromParams(item.params, *rules);
            return answer(method, "{\"result\":" + jsonText(writeRuleDocument(*rules, &values)) + "}");
        }
        return invalid("item_id", "宝贝不存在或不属于当前卖家");
    }
    if (method == "alibaba.item.edit.submit" || method == "alibaba.item.edit.fastupdate")
        return editItem(method, request, seller, pictureBase);

    const std::string market = pairValue(p, "market");
    if (market.empty()) return missing("market");
    if (market != "taobao") return invalid("market", "不支持的市场：" + market);
    const std::string cid = pairValue(p, "cat_id");
    if (cid.empty()) return missing("cat_id");
    std::optional<RuleDocument> rules = categoryRuleDocument(cid, options.shops);
    if (!rules)
        return shopError(15, "Remote service error", "isv.invalid-parameter:category-not-found",
                         "类目不存在");

    if (method == "alibaba.item.publish.schema.get") {
        const std::string itemType = pairValue(p, "item_type");
        if (!itemType.empty() && itemType != "a" && itemType != "b")
            return invalid("item_type", "b 一口价或 a 拍卖");
        FilledRow current = categoryCurrentValues(cid);
        const std::vector<std::string> images = split(pairValue(p, "images"), ',');
        if (images.size() > 5) return invalid("images", "最多5张图片");
        if (!images.empty()) {
            FilledField& owner = current.fields["item_images"];
            owner.type = "complex";
            FilledRow& row = owner.rows.emplace_back();
            for (std::size_t n = 0; n < images.size(); ++n)
                row.fields["item_image_" + std::to_string(n)] = simple("input", images[n]);
        }
        for (FieldSpec& spec : rules->fields) {
            if (spec.id == "item_type" && !itemType.empty()) spec.defaults = {itemType};
        }
        return answer(method, "{\"result\":" + jsonText(writeRuleDocument(*rules, &current)) + "}");
    }
    if (method == "alibaba.item.publish.props.get") {
        const std::string propId = pairValue(p, "prop_id");
        if (propId.empty()) return missing("prop_id");
        if (!hasPair(p, "schema")) return missing("schema");
        if (!readFilledDocument(pairValue(p, "schema"))) return unreadable();
        std::optional<FieldSpec> values = propertyValues(*rules, propId, options.shops);
        if (!values) return invalid("prop_id", "属性不存在或没有可选值：" + propId);
        RuleDocument one;
        one.fields.push_back(*values);
        return answer(method, "{\"result\":" + jsonText(writeRuleDocument(one)) + "}");
    }
    return submitItem(request, seller, pictureBase);
}

ShopAnswer ShopPlatform::submitItem(const ShopRequest& request, const std::string& seller,
                                    const std::string& pictureBase) {
    const Pairs& p = request.pairs;
    const std::string cid = pairValue(p, "cat_id");
    const std::string schema = pairValue(p, "schema");
    if (schema.empty()) return missing("schema");
    const std::optional<FilledRow> document = readFilledDocument(schema);
    if (!document) return unreadable();
    const RuleDocument rules = *categoryRuleDocument(cid, options.shops);
    const FilledRow fields = effectiveValues(rules, *document);
    CheckContext context;
    context.pictureKnown = [&](const std::string& address) {
        return !spaceDigest(address, pictureBase).empty();
    };
    context.asyncOptions = [&](const FieldSpec& spec) {
        return propertyValues(rules, spec.id, options.shops).value_or(FieldSpec{}).options;
    };
    if (auto fault = checkFields(rules, fields, context)) return refused(*fault);
    if (auto fault = checkItemRules(rules, fields)) return refused(*fault);
    Item item;
    item.numIid = std::to_string(600000000000ull + items.size() + 1);
    item.seller = seller;
    item.appKey = pairValue(p, "app_key");
    item.publishedBy = "schema";
    item.fields = fields;
    item.schema = schema;
    item.params = paramsFromFields(cid, rules, fields);
    item.params.emplace_back("published_by", "schema");
    takePictures(item, fields, pictureBase, true, true);
    items.push_back(item);
    ShopAnswer done = answer("alibaba.item.publish.submit", "{\"item_id\":" + item.numIid +
                                                                ",\"create_time\":" + jsonText(gmt8Now()) +
                                                                ",\"market\":\"taobao\"}");
    return done;
}

ShopAnswer ShopPlatform::editItem(const std::string& method, const ShopRequest& request,
                                  const std::string& seller, const std::string& pictureBase) {
    const Pairs& p = request.pairs;
    const bool fast = method == "alibaba.item.edit.fastupdate";
    const std::string itemId = pairValue(p, "item_id");
    if (itemId.empty()) return missing("item_id");
    const std::string cid = pairValue(p, "cat_id");
    if (cid.empty()) return missing("cat_id");
    const std::string schema = pairValue(p, "schema");
    if (schema.empty()) return missing("schema");
    Item* item = nullptr;
    for (Item& candidate : items) {
        if (candidate.numIid == itemId && candidate.seller == seller) item = &candidate;
    }
    if (!item) return invalid("item_id", "宝贝不存在或不属于当前卖家");
    std::optional<RuleDocument> found = categoryRuleDocument(cid, options.shops);
    if (!found)
        return shopError(15, "Remote service error", "isv.invalid-parameter:category-not-found",
                         "类目不存在");
    const RuleDocument& rules = *found;
    const std::optional<FilledRow> document = readFilledDocument(schema);
    if (!document) return unreadable();

    CheckContext context;
    context.pictureKnown = [&](const std::string& address) {
        return !spaceDigest(address, pictureBase).empty();
    };
    context.asyncOptions = [&](const FieldSpec& spec) {
        return propertyValues(rules, spec.id, options.shops).value_or(FieldSpec{}).options;
    };
    FilledRow merged = *document;
    if (fast) {
        // Only the given top-level fields change; SKU rows are matched by their sale properties and
        // only their own values change.
        merged = item->publishedBy == "schema" ? item->fields : fieldsFromParams(item->params, rules);
        const FieldSpec* skuSpec = rules.find("sku");
        for (const auto& [id, given] : document->fields) {
            if (!rules.find(id)) continue;
            context.only.insert(id);
            if (id != "sku" || !skuSpec) {
                merged.fields[id] = given;
                continue;
            }
            FilledField& rows = merged.fields["sku"];
            rows.type = "multiComplex";
            for (const FilledRow& givenRow : given.rows) {
                auto sameProperties = [&](const FilledRow& row) {
                    for (const FieldSpec& sub : skuSpec->fields) {
                        if (!pidOf(sub.id).empty() && row.text(sub.id) != givenRow.text(sub.id)) return false;
                    }
                    return true;
                };
                FilledRow* target = nullptr;
                for (FilledRow& row : rows.rows)
                    target = target ? target : sameProperties(row) ? &row : nullptr;
                if (!target) return invalid("sku", "快速更新不能新增SKU");
                for (const auto& [subId, value] : givenRow.fields) {
                    if (value.filled()) target->fields[subId] = value;
                }
            }
        }
    }
    const FilledRow fields = effectiveValues(rules, merged);
    if (auto fault = checkFields(rules, fields, context)) return refused(*fault);
    if (auto fault = checkItemRules(rules, fields)) return refused(*fault);
    Pairs params = paramsFromFields(cid, rules, fields);
    params.emplace_back("published_by", item->publishedBy);
    if (fast) {
        // What the update does not name stays as it was (an item.add item's other parameters).
        for (const auto& pair : item->params) {
            if (!hasPair(params, pair.first)) params.push_back(pair);
        }
    }
    item->params = params;
    item->fields = fields;
    // The document last submitted whole; a fast update leaves it.
    if (!fast) item->schema = schema;
    bool propertyPictures = !fast;
    for (const auto& [id, given] : document->fields)
        propertyPictures = propertyPictures || id.rfind("prop_extend_", 0) == 0;
    takePictures(*item, fields, pictureBase, !fast || document->find("item_images"), propertyPictures);
    ++item->edits;
    return answer(method, "{\"item_id\":" + item->numIid + ",\"modified\":" + jsonText(gmt8Now()) + "}");
}

}  // namespace kopirel::sim
