#pragma once
// The two CSV import layouts of the data package (4.x with 46 columns, 5.x with 49) and the row
// of one downloaded item. While rows are assembled, the opening and closing double quote of a
// quoted field are both written as kQuoteMarker; the package writer turns every marker into one
// double quote when it writes the file.

#include <string>
#include <string_view>

#include "core/settings_values.h"

namespace kopirel {

struct ItemRecord;

inline constexpr std::string_view kQuoteMarker = "|*|";

// The header of each layout, every line ending in CR LF (GBK bytes).
extern const std::string_view kHeader4x;
extern const std::string_view kHeader5x;

// The header of the layout.
std::string_view packageHeader(PackageLayout layout);

// The CSV row of `record` in the 4.x layout (46 fields) or the 5.x layout (49 fields): fields
// joined by ",", quoted fields between two markers, ending in CR LF. The 4.x row's item link is
// itemLinkPrefix + itemId + "&".
std::string buildPackageRow(const ItemRecord& record, PackageLayout layout, std::string_view itemLinkPrefix);

// The columns a reader of a package needs, named by their upload-tool names in the last header
// line of each layout (the header is the one table of columns).
enum class PackageColumn {
    Title,
    Cid,
    StuffStatus,
    LocationState,
    LocationCity,
    Price,
    Num,
    FreightPayer,
    PostFee,
    EmsFee,
    ExpressFee,
    Description,
    Props,
    Pictures,
    SkuProps,
    InputPids,
    InputStr,
    OuterId,
    PropertyAlias,
    NumericId,
    SellPoint,
};

// The 0-based position of `column` in the rows of the layout; -1 when the layout has no such
// column (the 4.x layout has no sell point).
int packageColumnIndex(PackageLayout layout, PackageColumn column);
// 46 for the 4.x layout, 49 for 5.x.
int packageFieldCount(PackageLayout layout);
// How many header lines the layout's file starts with: 1 for 4.x, 3 for 5.x.
int packageHeaderLines(PackageLayout layout);

}  // namespace kopirel
