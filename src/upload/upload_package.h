#pragma once
// Reading a data package for the upload: the GBK CSV file in either import layout and the picture
// folder beside it (the package path without ".csv"). Tolerates what a spreadsheet makes of the
// file: LF or CR LF line ends, blank lines, fields quoted only where needed, line ends inside
// quoted fields, a UTF-8 file with its byte-order mark.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings_values.h"

namespace kopirel {

struct SkuEntry {
    std::string price;
    std::string quantity;
    std::string outerId;
    std::string properties;  // "pid:vid;pid:vid"
};

struct PackagePicture {
    std::string file;        // the picture file's path text (GBK/GB18030)
    int position = 0;        // main pictures: 0 is the first
    std::string properties;  // sale-property pictures: "pid:vid"; empty for main pictures
};

// One CSV row as the upload maps it. Texts are GBK.
struct UploadRow {
    int rowNumber = 0;        // 1-based among the package's data rows
    std::string contentHash;  // MD5 of the row's fields: recognises the row after an edit elsewhere
    // MD5 of every field but the prices and quantities of the item and its SKUs.
    std::string shapeHash;
    std::string problem;  // why the row cannot be uploaded (a wrong field count); else ""
    std::string title;
    std::string cid;
    std::string stuffStatus;  // new | second | unused
    std::string locationState;
    std::string locationCity;
    std::string price;
    std::string num;
    std::string freightPayer;  // seller | buyer
    std::string postFee;
    std::string emsFee;
    std::string expressFee;
    std::string description;
    std::string props;
    std::string inputPids;
    std::string inputStr;
    std::string outerId;
    std::string propertyAlias;
    std::string sellPoint;
    std::vector<SkuEntry> skus;
    std::vector<PackagePicture> mainPictures;  // in position order
    std::vector<PackagePicture> propertyPictures;
    // The local picture references of the description ("file://" + path), each once, in order.
    std::vector<std::string> descriptionPictures;
};

struct UploadPackage {
    bool readable = false;  // false: the file could not be read or has no known header
    PackageLayout layout = PackageLayout::V5x;
    std::string pictureFolder;  // path text
    std::vector<UploadRow> rows;
};

// The package's path text without its ending (".csv"): its picture folder, and the stem of the
// files the upload keeps beside it.
std::string packagePathStem(std::string_view packagePath);

// The package at the path text `packagePath`.
UploadPackage readUploadPackage(std::string_view packagePath);

// The package's text on its own (for tests and for readUploadPackage): `pictureFolder` resolves
// the picture list's names.
UploadPackage parseUploadPackage(std::string_view fileBytes, std::string_view pictureFolder);

// The CSV fields of each record of `text`: "," separated, a field starting with a double quote
// runs to the next undoubled one (line ends included); records end at LF or CR LF; blank lines
// give no record.
std::vector<std::vector<std::string>> readCsvRecords(std::string_view text);

// The SKU field "price:quantity:outer:pid:vid;pid:vid;price:..." read back into its entries.
std::vector<SkuEntry> parseSkuField(std::string_view field);

// The item's stock as the platform counts it with SKUs: the sum of their quantities; nullopt when
// one is not a whole number.
std::optional<long long> skuQuantitySum(const std::vector<SkuEntry>& skus);
// A fee the platform takes: 0.01 to 999.00 yuan.
bool feeInRange(const std::string& fee);

// The local file behind a description's reference ("file://" + path): the path itself when it
// lies inside the picture folder, else the same file name in the picture folder's title folder
// of that name (a package moved to another folder keeps its pictures beside it); "" when neither
// is a file inside the picture folder.
std::string localPictureFile(std::string_view reference, std::string_view pictureFolder);

// Whether the file `pathText` exists inside `pictureFolder` once links are resolved, with no ".."
// in its path: only such files go up to the platform.
bool insidePictureFolder(std::string_view pathText, std::string_view pictureFolder);

}  // namespace kopirel
