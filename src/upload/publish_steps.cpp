#include "upload/publish_steps.h"

#include <algorithm>

#include "download/gateway_request.h"
#include "text/date_time.h"
#include "text/gbk.h"
#include "upload/row_work.h"
#include "upload/schema_check.h"
#include "upload/schema_depend.h"
#include "upload/schema_fill.h"

namespace kopirel {

struct SchemaPublisher::Category {
    std::mutex fetchLock;  // held while the document is fetched, so it is fetched once
    bool fetched = false;
    std::shared_ptr<const SchemaDocument> document;
    std::string problem;  // why there is none, once the platform refused
};

// One cascading field's values for one parent value: asked once, whichever worker asks first.
struct SchemaPublisher::Cascade {
    std::mutex fetchLock;
    bool fetched = false;
    std::vector<SchemaOption> options;
};

namespace {

// The property id of "prop_123" or "p-123"; "" for other ids.
std::string propertyIdOf(std::string_view id) {
    for (std::string_view prefix : {"prop_", "p-"}) {
        if (id.starts_with(prefix)) {
            const std::string_view digits = id.substr(prefix.size());
            if (!digits.empty() && std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
                return std::string(digits);
        }
    }
    return {};
}

// The cascading fields of a document: top-level ones and those inside complex fields.
std::vector<std::string> cascadingPaths(const SchemaDocument& document) {
    std::vector<std::string> paths;
    for (const SchemaField& field : document.fields) {
        if (isCascadingField(field)) paths.push_back(field.id);
        if (field.type != SchemaFieldType::Complex) continue;
        for (const SchemaField& sub : field.fields)
            if (isCascadingField(sub)) paths.push_back(field.id + "/" + sub.id);
    }
    return paths;
}

SchemaField* definitionAt(SchemaDocument& document, std::string_view path) {
    const std::size_t slash = path.find('/');
    SchemaField* top = document.find(path.substr(0, slash));
    if (!top || slash == std::string_view::npos) return top;
    const std::string_view subId = path.substr(slash + 1);
    for (SchemaField& sub : top->fields)
        if (sub.id == subId) return &sub;
    return nullptr;
}

const SchemaField* valueFieldAt(const SchemaDocument& document, std::string_view path) {
    const std::size_t slash = path.find('/');
    const SchemaField* top = document.find(path.substr(0, slash));
    if (!top || slash == std::string_view::npos) return top;
    if (top->rows.empty()) return nullptr;
    return top->rows.front().find(path.substr(slash + 1));
}

// Whether the field's disableRule holds on the document's values.
bool disabled(const SchemaField& field, const SchemaDocument& document) {
    for (const SchemaRule& rule : field.rules) {
        if (rule.kind() != SchemaRuleKind::Disable || rule.value != "true") continue;
        if (!rule.dependGroup || dependGroupHolds(*rule.dependGroup, document)) return true;
    }
    return false;
}

std::string joinedMessages(const std::vector<SchemaViolation>& violations) {
    std::string out;
    for (const SchemaViolation& v : violations) out += (out.empty() ? "" : "；") + v.message;
    return out;
}

std::string questionList(const std::vector<SchemaQuestion>& questions) {
    std::string out;
    for (const SchemaQuestion& q : questions) {
        out += (out.empty() ? "" : "、") + q.name;
        if (!q.tips.empty()) out += "（" + q.tips.front() + "）";
    }
    return out;
}

// Only the fields a fast update changes: the price, the stock and the SKUs' prices and stock.
SchemaDocument fastUpdateDocument(const SchemaDocument& filled) {
    SchemaDocument part;
    part.rootName = filled.rootName;
    for (const SchemaField& field : filled.fields) {
        if (field.id == "price" || field.id == "quantity" || field.id == "sku") part.fields.push_back(field);
    }
    return part;
}

}  // namespace

bool isCascadingField(const SchemaField& field) {
    return std::ranges::any_of(field.rules, [](const SchemaRule& r) { return r.name == "asyncQueryRule"; });
}

SchemaPublisher::SchemaPublisher(UploadJournal& uploadJournal, CategoryAnswerSet answers)
    : journal(uploadJournal), answerSet(std::move(answers)) {}

std::string SchemaPublisher::market(const GatewayCaller& call, std::string& reason) {
    std::lock_guard guard(marketLock);
    if (!marketAsked) {
        const GatewayAnswer answer = call("alibaba.item.publish.market.get", {}, {}, CallKind::Reads);
        if (answer.outcome == GatewayOutcome::Ok) {
            std::string first;
            for (const std::string& name : gbkSplit(answer.response["markets"].text(), ",")) {
                if (first.empty() || name == "taobao") first = name;
                if (name == "taobao") break;
            }
            marketAsked = !first.empty();
            chosenMarket = first;
            if (first.empty()) marketProblem = "平台没有可以发布宝贝的市场";
        } else {
            // An error answer stays; a lost one is asked again by the next row.
            marketAsked = answer.outcome == GatewayOutcome::PlatformError;
            marketProblem = answerReason("查询发布市场", answer);
        }
        if (!marketAsked || chosenMarket.empty()) {
            reason = marketProblem;
            return {};
        }
    }
    if (chosenMarket.empty()) reason = marketProblem;
    return chosenMarket;
}

std::shared_ptr<SchemaPublisher::Category> SchemaPublisher::category(const std::string& cid) {
    std::lock_guard guard(lock);
    auto& slot = categories[cid];
    if (!slot) slot = std::make_shared<Category>();
    return slot;
}

std::shared_ptr<const SchemaDocument> SchemaPublisher::ruleDocument(const GatewayCaller& call,
                                                                    const std::string& cid,
                                                                    std::string& reason) {
    const std::shared_ptr<Category> slot = category(cid);
    std::lock_guard guard(slot->fetchLock);
    if (slot->fetched) {
        reason = slot->problem;
        return slot->document;
    }
    const std::string marketName = market(call, reason);
    if (marketName.empty()) return nullptr;
    const GatewayAnswer answer = call("alibaba.item.publish.schema.get",
                                      {{"market", marketName}, {"cat_id", cid}}, {}, CallKind::Reads);
    if (answer.outcome != GatewayOutcome::Ok) {
        reason = answerReason("获取类目" + cid + "的发布规则", answer);
        if (answer.outcome == GatewayOutcome::PlatformError) {
            slot->fetched = true;
            slot->problem = reason;
        }
        return nullptr;
    }
    const std::string text = answer.response["result"].text();
    std::string error;
    std::optional<SchemaDocument> document = readSchemaDocument(text, &error);
    slot->fetched = true;
    if (!document) {
        slot->problem = reason = "类目" + cid + "的发布规则无法识别：" + error;
        return nullptr;
    }
    // Kept for the seller's and the next maintainer's reading: what the rows were checked against.
    if (!journal.keepRuleDocument(cid, marketName, text, gatewayTimestamp(beijingNow()))) {
        slot->fetched = false;
        reason = journal.problem();
        return nullptr;
    }
    slot->document = std::make_shared<const SchemaDocument>(std::move(*document));
    return slot->document;
}

std::optional<std::vector<SchemaOption>> SchemaPublisher::cascadeOptions(
    const GatewayCaller& call, const std::string& cid, const std::string& fieldPath,
    const std::string& parentValue, const std::string& filledDocument, std::string& reason) {
    std::shared_ptr<Cascade> slot;
    {
        std::lock_guard guard(lock);
        auto& kept = cascades[cid + "|" + fieldPath + "|" + parentValue];
        if (!kept) kept = std::make_shared<Cascade>();
        slot = kept;
    }
    std::lock_guard fetching(slot->fetchLock);
    if (slot->fetched) return slot->options;
    const std::string marketName = market(call, reason);
    if (marketName.empty()) return std::nullopt;
    const std::string fieldId = fieldPath.substr(fieldPath.rfind('/') + 1);
    const GatewayAnswer answer = call("alibaba.item.publish.props.get",
                                      {{"market", marketName},
                                       {"cat_id", cid},
                                       {"prop_id", propertyIdOf(fieldId)},
                                       {"schema", utf8ToGb18030(filledDocument)}},
                                      {}, CallKind::Reads);
    if (answer.outcome != GatewayOutcome::Ok) {
        reason = answerReason("获取级联属性" + fieldId + "的值", answer);
        return std::nullopt;
    }
    std::string error;
    const std::optional<SchemaDocument> document =
        readSchemaDocument(answer.response["result"].text(), &error);
    if (!document) {
        reason = "级联属性" + fieldId + "的值无法识别：" + error;
        return std::nullopt;
    }
    std::vector<SchemaOption> options;
    const std::string pid = propertyIdOf(fieldId);
    for (const SchemaField& field : document->fields) {
        if (field.id == fieldId || (!pid.empty() && propertyIdOf(field.id) == pid)) options = field.options;
        for (const SchemaField& sub : field.fields)
            if (sub.id == fieldId) options = sub.options;
    }
    slot->fetched = true;
    slot->options = options;
    return options;
}

const FieldAnswers* SchemaPublisher::answers(const std::string& cid) const {
    const auto it = answerSet.find(cid);
    return it == answerSet.end() ? nullptr : &it->second;
}

void SchemaPublisher::addQuestions(const std::string& cid, std::vector<SchemaQuestion> questions,
                                   std::vector<SchemaRuleNote> notes) {
    std::lock_guard guard(lock);
    CategoryQuestions& category = open[cid];
    if (category.rows++ == 0) {
        category.cid = cid;
        category.questions = std::move(questions);
        category.notes = std::move(notes);
    }
}

std::vector<CategoryQuestions> SchemaPublisher::questions() const {
    std::lock_guard guard(lock);
    std::vector<CategoryQuestions> out;
    for (const auto& [cid, category] : open) out.push_back(category);
    return out;
}

namespace {

// The row's document: the category's rules filled from the row, the answers and the defaults,
// with the values of cascading fields fetched as the filled values ask for them.
struct FilledRow {
    SchemaDocument document;
    SchemaFillResult fill;
    std::string problem;  // GBK: why there is no document
};

FilledRow fillRow(RowWork& work, const SchemaDocument& rules, const std::vector<std::string>& skipped) {
    SchemaPublisher& publisher = *work.steps.publisher;
    const std::string& cid = work.row.cid;
    const std::string description = descriptionWithRemotePictures(work.row.description, work.entry, skipped);
    const JournalEntry& entry = work.entry;
    std::map<std::string, std::vector<SchemaOption>> fetched;  // cascading path -> its options
    constexpr int kMostRounds = 4;  // a cascade deeper than this is no cascade a category has
    for (int round = 0;; ++round) {
        FilledRow out{rules, {}, {}};
        for (const auto& [path, options] : fetched)
            if (SchemaField* field = definitionAt(out.document, path)) field->options = options;
        out.fill = fillSchemaDocument(
            out.document,
            SchemaFillInput{work.row, [&entry](const std::string& file) { return entry.remotePicture(file); },
                            description, work.steps.onsale, publisher.answers(cid)});
        bool asked = false;
        for (const std::string& path : cascadingPaths(out.document)) {
            const SchemaField* definition = definitionAt(out.document, path);
            if (fetched.contains(path) || !definition->options.empty() || disabled(*definition, out.document))
                continue;
            if (round >= kMostRounds) {
                out.problem = "级联属性" + path + "的值无法取得";
                return out;
            }
            std::string parentValue;
            for (const SchemaRule& rule : definition->rules) {
                if (rule.name != "asyncQueryRule") continue;
                if (const SchemaField* parent = valueFieldAt(out.document, rule.value))
                    parentValue = parent->firstValue();
            }
            std::string reason;
            const auto options = publisher.cascadeOptions(work.steps.call, cid, path, parentValue,
                                                          writeFilledDocument(out.document), reason);
            if (!options) {
                out.problem = reason;
                return out;
            }
            fetched[path] = *options;
            asked = true;
        }
        if (!asked) return out;
    }
}

}  // namespace

RowResult publishRow(const UploadRow& row, std::size_t entryIndex, bool changedSince, const RowSteps& steps) {
    RowWork work(row, entryIndex, steps);
    const JournalEntry& entry = work.entry;
    if (entry.state == JournalState::Done && !changedSince) return {RowOutcome::UploadedBefore, {}};
    const bool update =
        changedSince && (entry.state == JournalState::Added || entry.state == JournalState::Done);
    if (entry.state == JournalState::Added && !update) {
        // Added by the old interface, or published and stopped before the entry was closed: its
        // pictures still to attach go the old way.
        RowSteps old = steps;
        old.publisher = nullptr;
        return uploadRow(row, entryIndex, false, old);
    }
    if (!row.problem.empty()) return work.fail("数据包行无法读取：" + row.problem);
    if (row.title.empty()) return work.fail("宝贝名称为空");
    steps.log.append(work.label + (update ? " 开始更新：" : " 开始上传：") + row.title);

    // Every picture into the picture space: the document takes their addresses.
    std::vector<std::string> skipped;
    if (auto ended = work.descriptionPictures(skipped)) return *ended;
    for (const PackagePicture& picture : row.mainPictures) {
        if (auto ended = work.toPictureSpace(picture.file, picture.file, nullptr, "主图上传")) return *ended;
    }
    for (const PackagePicture& picture : row.propertyPictures) {
        if (auto ended = work.toPictureSpace(picture.file, picture.file, nullptr, "销售属性图片上传"))
            return *ended;
    }
    if (work.stopped()) return {RowOutcome::Stopped, {}};

    std::string reason;
    const std::shared_ptr<const SchemaDocument> rules =
        steps.publisher->ruleDocument(steps.call, row.cid, reason);
    if (!rules) return work.fail(reason);
    FilledRow filled = fillRow(work, *rules, skipped);
    if (!filled.problem.empty()) return work.fail(filled.problem);
    for (const std::string& note : filled.fill.notes) steps.log.append(work.label + " 提示：" + note);

    const std::string marketName = steps.publisher->market(steps.call, reason);
    if (marketName.empty()) return work.fail(reason);

    // A document that goes nowhere: required fields still empty are the category's questions
    // (the row waits for the seller's answers), and a broken rule is named. `unsent` says what
    // did not happen ("未提交", "未更新").
    auto refuseBeforeSending = [&](const SchemaDocument& document,
                                   std::string_view unsent) -> std::optional<RowResult> {
        if (auto questions = emptyRequiredFields(document); !questions.empty()) {
            const std::string asked = questionList(questions);
            steps.publisher->addQuestions(row.cid, std::move(questions), uncheckedRules(document));
            return work.fail("类目必填项未回答：" + asked + "。回答后再次上传即可");
        }
        if (const auto violations = checkSchemaDocument(document); !violations.empty())
            return work.fail("不符合类目规则，" + std::string(unsent) + "：" + joinedMessages(violations));
        return std::nullopt;
    };

    // The pictures the document carries are the item's: none is attached afterwards.
    auto recordPictures = [&row](JournalEntry& e) {
        for (const PackagePicture& picture : row.mainPictures)
            if (!e.remotePicture(picture.file).empty() &&
                std::ranges::find(e.mainAttached, picture.position) == e.mainAttached.end())
                e.mainAttached.push_back(picture.position);
        for (const PackagePicture& picture : row.propertyPictures)
            if (!e.remotePicture(picture.file).empty() &&
                std::ranges::find(e.propAttached, picture.properties) == e.propAttached.end())
                e.propAttached.push_back(picture.properties);
    };

    if (update) {
        SchemaDocument& document = filled.document;
        const bool pricesOnly = !entry.shape.empty() && entry.shape == row.shapeHash;
        std::string method = "alibaba.item.edit.fastupdate";
        if (!pricesOnly) {
            method = "alibaba.item.edit.submit";
            // Fields the row does not fill keep what the shop's item has.
            const GatewayAnswer current =
                steps.call("alibaba.item.edit.schema.get", {{"item_id", entry.numIid}}, {}, CallKind::Reads);
            if (current.outcome != GatewayOutcome::Ok)
                return work.fail(answerReason("读取店铺中的宝贝", current));
            std::string error;
            const std::optional<SchemaDocument> shop =
                readSchemaDocument(current.response["result"].text(), &error);
            if (!shop) return work.fail("店铺中的宝贝无法识别：" + error);
            for (SchemaField& field : document.fields) {
                if (field.hasValue()) continue;
                if (const SchemaField* kept = shop->find(field.id); kept && kept->hasValue()) {
                    field.values = kept->values;
                    field.rows = kept->rows;
                }
            }
        }
        if (auto refused = refuseBeforeSending(document, "未更新")) return *refused;
        const std::string schema = writeFilledDocument(pricesOnly ? fastUpdateDocument(document) : document);
        const GatewayAnswer answer = steps.call(
            method, {{"item_id", entry.numIid}, {"cat_id", row.cid}, {"schema", utf8ToGb18030(schema)}}, {},
            CallKind::Reads);
        if (answer.outcome != GatewayOutcome::Ok) return work.fail(answerReason("更新宝贝", answer));
        if (!work.commit([&](JournalEntry& e) {
                e.state = JournalState::Done;
                e.digest = row.contentHash;
                e.shape = row.shapeHash;
                e.failure.clear();
                recordPictures(e);
            }))
            return work.journalFailed();
        steps.log.append(work.label + " 宝贝已更新，数字ID：" + entry.numIid +
                         (pricesOnly ? "（价格和库存）" : ""));
        return {RowOutcome::Updated, {}};
    }

    SchemaDocument& document = filled.document;
    if (auto refused = refuseBeforeSending(document, "未提交")) return *refused;
    const std::string schema = utf8ToGb18030(writeFilledDocument(document));

    auto markDone = [&](const std::string& numIid) {
        return work.commit([&](JournalEntry& e) {
            e.state = JournalState::Done;
            e.numIid = numIid;
            e.failure.clear();
            recordPictures(e);
        });
    };
    for (int attempt = 1;; ++attempt) {
        if (work.stopped()) return {RowOutcome::Stopped, {}};
        if (entry.state == JournalState::Adding) {
            const ItemLookup found = work.lookUpItem();
            if (found.result == ItemLookup::Result::Unknown) {
                return work.fail("上次发布宝贝时没有收到平台应答，现在无法确认宝贝是否已发布（" +
                                 found.reason + "），为免重复发布请到店铺中核对");
            }
            if (found.result == ItemLookup::Result::Found) {
                if (!markDone(found.numIid)) return work.journalFailed();
                steps.log.append(work.label + " 宝贝已在店铺中，数字ID：" + found.numIid);
                return {RowOutcome::Uploaded, {}};
            }
        }
        if (!work.commit([&](JournalEntry& e) {
                e.state = JournalState::Adding;
                e.outerId = row.outerId;
                e.digest = row.contentHash;
                e.shape = row.shapeHash;
                ++e.attempts;
            }))
            return work.journalFailed();
        const GatewayAnswer answer = steps.call(
            "alibaba.item.publish.submit", {{"market", marketName}, {"cat_id", row.cid}, {"schema", schema}},
            {}, CallKind::Creates);
        const std::string numIid = answer.response["item_id"].text();
        if (answer.outcome == GatewayOutcome::Ok && validItemId(numIid) && !numIid.empty()) {
            if (!markDone(numIid)) return work.journalFailed();
            steps.log.append(work.label + " 宝贝已发布，数字ID：" + numIid);
            return {RowOutcome::Uploaded, {}};
        }
        if (answer.outcome == GatewayOutcome::PlatformError && !answer.unknownWhetherDone()) {
            if (!work.commit([](JournalEntry& e) { e.state = JournalState::New; }))
                return work.journalFailed();
            return work.fail(answerReason("发布宝贝", answer));
        }
        if (answer.outcome == GatewayOutcome::Redirected || attempt >= steps.maxAttempts)
            return work.fail(answerReason("发布宝贝", answer));
        steps.log.append(work.label + " " + answerReason("发布宝贝", answer) + "，查找店铺后再试");
        if (steps.pause) steps.pause(attempt);
    }
}

}  // namespace kopirel
