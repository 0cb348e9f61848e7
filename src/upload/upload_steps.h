#pragma once
// The steps of one package row: its description pictures into the seller's picture space
// (taobao.picture.upload) with the description's local references replaced by their addresses,
// the item (taobao.item.add, the first main picture as its image), the other main pictures
// (taobao.item.img.upload) and the sale-property pictures (taobao.item.propimg.upload). Every
// step done is written to the journal before the next one starts, and a step the journal lists
// as done is never made again.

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

// How the steps reach the platform; the run gives one that waits out call limits and refreshes
// an expired session.
using GatewayCaller =
    std::function<GatewayAnswer(std::string_view method, const std::vector<RequestParameter>& parameters,
                                const std::vector<FormFile>& files)>;

struct RowSteps {
    GatewayCaller call;
    std::function<bool()> proceed;  // the safe point between steps: false ends the row (a stop)
    UploadJournal& journal;
    OperationLog& log;
    bool onsale = false;        // approve_status onsale, else instock
    std::string pictureFolder;  // the package's picture folder (path text)
    int totalRows = 0;          // for the log lines
};

enum class RowOutcome { Uploaded, UploadedBefore, Failed, Stopped };

struct RowResult {
    RowOutcome outcome = RowOutcome::Failed;
    std::string reason;  // Failed: why, GBK (the platform's code/msg/sub_code/sub_msg when it answered)
};

// Runs the steps of `row` that its journal entry `entryIndex` does not list as done.
RowResult uploadRow(const UploadRow& row, std::size_t entryIndex, const RowSteps& steps);

// The parameters of taobao.item.add for the row, with `description` as desc (GBK values).
std::vector<RequestParameter> itemAddParameters(const UploadRow& row, std::string_view description,
                                                bool onsale);

// The description with every local reference the entry has an address for replaced by it.
std::string descriptionWithRemotePictures(std::string_view description, const JournalEntry& entry);

// Largest picture the platform takes, and the types it takes.
inline constexpr std::size_t kMaxPictureBytes = 3 * 1024 * 1024;

// The picture file as a form file named `parameter`; false with a reason when it cannot be read,
// is larger than kMaxPictureBytes or is not a jpg, png or gif.
bool readPictureFile(const std::string& pathText, const std::string& parameter, FormFile& file,
                     std::string& reason);

}  // namespace kopirel
