#pragma once
// The steps of one package row through the old interface (the schema methods' steps are in
// publish_steps.h): its description pictures into the seller's picture space
// (taobao.picture.upload) with the description's local references replaced by their addresses,
// the item (taobao.item.add, the first main picture as its image), the other main pictures
// (taobao.item.img.upload) and the sale-property pictures (taobao.item.propimg.upload). Every
// step done is committed to the journal before the next one starts, and a step the journal lists
// as done is never made again. A call that creates something goes out once per attempt the
// journal knows of: the attempt is committed first, and an add whose answer was lost is looked
// up in the shop before it is tried again.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.h"
#include "download/gateway_request.h"
#include "upload/form_encoding.h"
#include "upload/gateway_call.h"
#include "upload/upload_journal.h"
#include "upload/upload_package.h"

namespace kopirel {

// A call that creates something is sent once, and the steps decide on a new attempt.
using CallKind = GatewayCallKind;

// How the steps reach the platform; the run gives one that waits out call limits, retries what
// may be retried and refreshes an expired session.
using GatewayCaller =
    std::function<GatewayAnswer(std::string_view method, const std::vector<RequestParameter>& parameters,
                                const std::vector<FormFile>& files, CallKind kind)>;

class SchemaPublisher;

struct RowSteps {
    GatewayCaller call;
    std::function<bool()> proceed;  // the safe point between steps: false ends the row (a stop)
    // Waits before a new attempt after a lost answer (the n-th wait of the row); ends early on a stop.
    std::function<void(int attempt)> pause;
    UploadJournal& journal;
    OperationLog& log;
    bool onsale = false;        // approve_status onsale, else instock
    std::string pictureFolder;  // the package's picture folder (path text)
    int totalRows = 0;          // for the log lines
    int maxAttempts = 5;        // attempts of one creating call in one run
    // Publishes through the platform's schema methods (publish_steps.h); nullptr: the old
    // interface, taobao.item.add and the picture attaching calls.
    SchemaPublisher* publisher = nullptr;
};

enum class RowOutcome {
    Uploaded,
    UploadedBefore,
    ChangedSince,  // went up before and was edited since: "已上传过，之后有修改" (old interface)
    Updated,       // went up before, was edited since, and its item was updated: "已更新"
    Failed,
    Stopped,
    JournalFailed,  // the journal could not be written: the run must stop before the next call
};

struct RowResult {
    RowOutcome outcome = RowOutcome::Failed;
    std::string reason;  // Failed, JournalFailed: why, GBK
};

// Runs the steps of `row` that its journal entry `entryIndex` does not list as done.
// `changedSince`: the row's fields differ from those the entry's item went up with. With a
// publisher the row goes through publishRow (publish_steps.h).
RowResult uploadRow(const UploadRow& row, std::size_t entryIndex, bool changedSince, const RowSteps& steps);

// The parameters of taobao.item.add for the row, with `description` as desc (GBK values). With
// SKUs num is the sum of their quantities; fees go only with a buyer-paid freight and only
// within 0.01-999.00.
std::vector<RequestParameter> itemAddParameters(const UploadRow& row, std::string_view description,
                                                bool onsale);

// The description with every local reference the entry has an address for replaced by it, and
// the picture elements of `skipped` references left out.
std::string descriptionWithRemotePictures(std::string_view description, const JournalEntry& entry,
                                          const std::vector<std::string>& skipped = {});

// Largest picture the platform takes, and the types it takes.
inline constexpr std::size_t kMaxPictureBytes = 3 * 1024 * 1024;

// The picture file as a form file named `parameter`; false with a reason when it lies outside
// the picture folder, cannot be read, is empty, larger than kMaxPictureBytes (checked before it
// is read) or is not a jpg, png or gif.
bool readPictureFile(const std::string& pathText, std::string_view pictureFolder,
                     const std::string& parameter, FormFile& file, std::string& reason);

}  // namespace kopirel
