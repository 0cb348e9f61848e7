#pragma once
// Publishing a package row through the platform's schema methods, the way apps publish today:
//
//   new item:     its pictures into the picture space (taobao.picture.upload), the category's rule
//                 document (alibaba.item.publish.schema.get, once per category and upload, kept in
//                 the journal), cascading values (alibaba.item.publish.props.get), the document
//                 filled from the row and the seller's answers, checked against its rules, then
//                 alibaba.item.publish.submit;
//   edited since: the item in the shop is updated instead of adding another: its prices and stock
//                 alone through alibaba.item.edit.fastupdate, anything else through
//                 alibaba.item.edit.schema.get and alibaba.item.edit.submit ("已更新").
//
// A row whose document breaks a rule is not sent; its failure names the field, the rule and the
// value. Required fields the row cannot fill and that have no default are the category's
// questions: the row waits for the seller's answers and the publisher collects the questions for
// the report. Journal, retries and look-ups after a lost answer are those of the old interface.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "upload/category_answers.h"
#include "upload/item_schema.h"
#include "upload/upload_steps.h"

namespace kopirel {

// What one upload knows of the platform's publishing: the market, the categories' rule documents,
// the cascading values fetched, the seller's answers and the questions still open. Shared by the
// workers; every method may be called from any of them.
class SchemaPublisher {
public:
    SchemaPublisher(UploadJournal& journal, CategoryAnswerSet answers);

    // The market to publish to: "taobao" when alibaba.item.publish.market.get offers it, else the
    // first one offered. Asked once; "" with the reason (GBK) when the platform refused.
    std::string market(const GatewayCaller& call, std::string& reason);
    // The category's rule document, fetched once per upload and kept in the journal; nullptr with
    // the reason (GBK) when it cannot be had.
    std::shared_ptr<const SchemaDocument> ruleDocument(const GatewayCaller& call, const std::string& cid,
                                                       std::string& reason);
    // The options of the cascading field `fieldPath` ("prop_20000", "catProp/p-20000") given the
    // value of the field it depends on (`parentValue`, "" for none), through
    // alibaba.item.publish.props.get with the document filled so far; asked once per value.
    // nullopt with the reason (GBK) when the platform refused.
    std::optional<std::vector<SchemaOption>> cascadeOptions(const GatewayCaller& call, const std::string& cid,
                                                            const std::string& fieldPath,
                                                            const std::string& parentValue,
                                                            const std::string& filledDocument,
                                                            std::string& reason);
    // The seller's answers for a category; nullptr when none.
    const FieldAnswers* answers(const std::string& cid) const;
    // A row of the category waits for these questions.
    void addQuestions(const std::string& cid, std::vector<SchemaQuestion> questions,
                      std::vector<SchemaRuleNote> notes);
    // The categories whose rows wait for answers, in category order.
    std::vector<CategoryQuestions> questions() const;

private:
    struct Category;
    std::shared_ptr<Category> category(const std::string& cid);

    UploadJournal& journal;
    const CategoryAnswerSet answerSet;

    std::mutex marketLock;  // held while the market is asked, so it is asked once
    bool marketAsked = false;
    std::string chosenMarket;
    std::string marketProblem;

    mutable std::mutex lock;
    std::map<std::string, std::shared_ptr<Category>> categories;
    struct Cascade;
    std::map<std::string, std::shared_ptr<Cascade>> cascades;  // cid|path|parent value -> its values
    std::map<std::string, CategoryQuestions> open;
};

// Whether a field's values come through alibaba.item.publish.props.get: it carries the rule
// asyncQueryRule. Its value, when it names a field of the document, is the field the values
// depend on.
bool isCascadingField(const SchemaField& field);

// Publishes the row (see above). `changedSince`: the row's fields differ from those its item went
// up with.
RowResult publishRow(const UploadRow& row, std::size_t entryIndex, bool changedSince, const RowSteps& steps);

}  // namespace kopirel
