#pragma once
// One downloaded item: the fields the package row needs, read from the item-details reply,
// cleaned of the entity leftovers the reply carries and mapped to the upload tool's codes.

#include <string>
#include <string_view>
#include <vector>

#include "core/model.h"
#include "download/download_context.h"
#include "text/gbk.h"

namespace kopirel {

class XmlReader;

// Every field is a GBK text; a field whose element is missing from the reply is empty (or the
// value its step gives for an empty text). An empty title marks the download as failed.
struct ItemRecord {
    std::string itemId;
    std::string title;
    std::string cid;
    std::string sellerCids;
    std::string locationState;
    std::string locationCity;
    std::string price;
    std::string num;
    std::string features;
    std::string itemSize;
    std::string itemWeight;
    std::string foodSecurity;
    std::string validThru;
    std::string freightPayer;
    std::string emsFee;
    std::string expressFee;
    std::string postFee;
    std::string listTime;
    std::string props;
    std::string modified;
    std::string uploadStatus;
    std::string hasWarranty;
    std::string skuProps;
    std::string skuPropertyNames;  // a working value for the custom aliases; not written to the package
    std::string inputPids;
    std::string inputStr;
    std::string outerId;
    std::string propertyAlias;
    std::string sellPoint;
    std::string description;
    std::string wirelessDescription;
    std::string pictureList;  // filled by the picture steps

    bool operator==(const ItemRecord&) const = default;
};

// True when the reply is a refused call: the root element has a non-empty "msg" child ("@1/msg"),
// whatever the root is called. An empty or unparsable reply is not an error reply.
bool isErrorReply(const XmlReader& reader);

// Builds the record of `row` from the reply loaded into `reader` and logs the four progress
// lines of worker `workerNumber` (1 to 5) for row `rowNumber` (1-based) of the run. Reads
// layout4xChosen, removeSaleProps and collectCustomSaleProps live from the context's settings.
ItemRecord extractItemRecord(const XmlReader& reader, const ItemRow& row, int workerNumber, int rowNumber,
                             const DownloadContext& context);

// The text steps on their own, for the record and for tests.
std::string cleanTitle(std::string_view title);
std::string freightPayerCode(std::string_view payer, bool layout4xChosen);
std::string propsText(std::string_view props);
std::string uploadStatusCode(std::string_view approveStatus);
std::string cleanSellPoint(std::string_view sellPoint);
std::string cleanDescription(std::string_view description);
std::string cleanWirelessDescription(std::string_view wirelessDescription);
// The custom sale-property aliases: "property_alias" + ";" + one "pid:vid:value" entry per piece of
// skuPropertyNames, the last piece first.
std::string customPropertyAlias(std::string_view propertyAlias, std::string_view skuPropertyNames);

}  // namespace kopirel
