#pragma once
// What the steps of one package row share, whichever way the row is published: the row's log
// label, the journal entry it works on (committed before every next call), the failure and skip
// lines, the picture calls that are never resent blind, the description pictures into the picture
// space, and the look-up of an item whose creating call lost its answer.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "upload/upload_steps.h"

namespace kopirel {

// "<step>失败：" and the platform's error or the transport's reason.
std::string answerReason(std::string_view step, const GatewayAnswer& answer);

struct ItemLookup {
    enum class Result { Found, NotFound, Unknown } result = Result::Unknown;
    std::string numIid;
    std::string reason;  // Unknown: why
};

class RowWork {
public:
    RowWork(const UploadRow& row, std::size_t entryIndex, const RowSteps& steps);

    const UploadRow& row;
    const RowSteps& steps;
    const std::size_t entryIndex;
    const std::string label;  // " 上传：第 N/M 个宝贝"
    JournalEntry entry;       // the entry as last committed

    // Changes the entry in the journal and reads it back; false when the journal could not be
    // written.
    bool commit(const std::function<void(JournalEntry&)>& change);
    RowResult journalFailed() const;
    // Logs the failure and records it in the entry.
    RowResult fail(std::string reason);
    void skip(const std::string& reason) const;
    bool stopped() const;

    // A picture's creating call: never resent by the transport, tried again after a lost answer
    // a bounded number of times (a picture whose answer was lost may go up once more: a second
    // copy in the picture space, never a second item). The answer of the last attempt; nullopt
    // on a stop.
    std::optional<GatewayAnswer> sendPicture(std::string_view method,
                                             const std::vector<RequestParameter>& parameters,
                                             const FormFile& file);
    // Puts the local picture file `pathText` into the picture space, journaled under `reference`
    // (kept when the entry has an address for it). nullopt when it is there now or was skipped
    // (then `reference` is added to *skipped); else the result that ends the row.
    // `step` names the picture in a failure ("描述图片上传").
    std::optional<RowResult> toPictureSpace(const std::string& reference, const std::string& pathText,
                                            std::vector<std::string>* skipped, std::string_view step);
    // The description's pictures into the picture space; the references skipped go to `skipped`.
    std::optional<RowResult> descriptionPictures(std::vector<std::string>& skipped);

    // Looks the row's item up in the shop after a creating call whose answer was lost: by its
    // outer id where the platform's list parameter can carry it, else by its title in the
    // warehouse and on sale, comparing title and outer id of every hit.
    ItemLookup lookUpItem() const;
};

}  // namespace kopirel
