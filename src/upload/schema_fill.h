#pragma once
// Filling a category's rule document (alibaba.item.publish.schema.get) from a package row, for
// alibaba.item.publish.submit. One table maps the field ids Kopirel knows to what of the row goes
// there (title, sell points, price, quantity, outer id, main pictures, description, location,
// item status, freight, properties, SKUs, sale-property pictures); a field the document does not
// have is skipped, an id the table does not know is left to the seller's answers, the defaults
// and the questions (schema_check.h).

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "upload/item_schema.h"
#include "upload/upload_package.h"

namespace kopirel {

struct SchemaFillInput {
    const UploadRow& row;  // GBK texts
    // The picture-space address of a local picture file (PackagePicture::file); "" when it has none.
    std::function<std::string(const std::string& localFile)> remotePicture;
    std::string description;  // GBK, its pictures already rewritten to picture-space addresses
    bool onsale = true;       // on sale at once, else into the warehouse
    // The seller's answers for the category: field path ("prop_20000", "location/prov",
    // "sku[1]/sku_barcode") -> value(s), UTF-8 as they go into the document.
    const std::map<std::string, std::vector<std::string>>* answers = nullptr;
};

struct SchemaFillResult {
    // The paths of the fields given a value, by the table and then by the answers, in that order
    // ("title", "location/prov", "catProp/p-20000", "sku").
    std::vector<std::string> filledIds;
    // GBK: the row's values that could not be placed (a property value the field neither offers
    // nor lets the seller enter, a sale property the SKU table lacks, a picture without address).
    std::vector<std::string> notes;
};

// Fills `document` (a rule document as read) from the row: first the table, then the answers
// (only into fields still empty), then applySchemaDefaults. The caller then checks the document
// (checkSchemaDocument) and asks what is still empty (emptyRequiredFields).
//
// What the table does with the row:
// - quantity: with SKUs the sum of their quantities (when each is a whole number);
// - item_status: the option meaning 出售中 or 仓库中 (by display name; "0"/"2" otherwise);
// - freight: fees only when the buyer pays, each within 0.01-999.00; without such a fee the seller
//   pays (the old item-adding call's rule);
// - main pictures: the first five that have an address, in position order;
// - properties (prop_<PID>, catProp/p-<PID>): the row's pid:vid pairs, all of a pid's vids in a
//   multiCheck; a vid the field does not offer becomes a custom value (the "-1" option) with the
//   property alias text, when the field has that form; input properties (inputPids/inputStr) go
//   into their fields as text, or as the option of that display name;
// - sku: one row per SKU entry; prop_extend_<PID>: one row per sale-property value that has a
//   picture or an alias.
SchemaFillResult fillSchemaDocument(SchemaDocument& document, const SchemaFillInput& input);

}  // namespace kopirel
