#include "upload/upload_package.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "download/md5.h"
#include "package/csv_layout.h"
#include "text/gbk.h"
#include "text/native_path.h"

namespace kopirel {
namespace {

std::vector<std::string> splitNonEmpty(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    for (const std::string& piece : gbkSplit(text, std::string_view(&separator, 1))) {
        std::string trimmed = trimBlanks(piece);
        if (!trimmed.empty()) pieces.push_back(std::move(trimmed));
    }
    return pieces;
}

// "a;b;;" -> "a;b": the platform's lists carry no empty entries.
std::string joinNonEmpty(std::string_view text, char separator) {
    std::string out;
    for (const std::string& piece : splitNonEmpty(text, separator)) {
        if (!out.empty()) out += separator;
        out += piece;
    }
    return out;
}

std::string stuffStatusName(std::string_view value) {
    if (value == "2" || value == "second") return "second";
    if (value == "3" || value == "unused") return "unused";
    return "new";
}

// The layouts code the payer differently: 4.x 1 buyer / 2 seller, 5.x 1 seller / 2 buyer.
std::string freightPayerName(std::string_view value, PackageLayout layout) {
    if (value == "seller" || value == "buyer") return std::string(value);
    if (value == (layout == PackageLayout::V4x ? "1" : "2")) return "buyer";
    return "seller";
}

// Main picture entries are "name:code:position:|", sale-property ones "name:code:0:pid:vid|"; the
// codes differ between layouts (and with the layout chosen at download), the properties do not.
void readPictureList(std::string_view field, std::string_view pictureFolder, UploadRow& row) {
    for (std::string entry : splitNonEmpty(field, ';')) {
        if (entry.ends_with('|')) entry.pop_back();
        const std::size_t first = entry.find(':');
        if (first == std::string::npos || first == 0) continue;
        const std::size_t second = entry.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::size_t third = entry.find(':', second + 1);
        PackagePicture picture;
        const std::string name = entry.substr(0, first);
        if (name.find('/') != std::string::npos || name.starts_with('.')) continue;
        picture.file = std::string(pictureFolder) + kPathSeparator + name + ".tbi";
        const std::string position =
            entry.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
        picture.properties = third == std::string::npos ? std::string() : entry.substr(third + 1);
        if (picture.properties.empty()) {
            // A position that is no number counts as the first, as it always has.
            std::from_chars(position.data(), position.data() + position.size(), picture.position);
            row.mainPictures.push_back(std::move(picture));
        } else {
            row.propertyPictures.push_back(std::move(picture));
        }
    }
    std::stable_sort(
        row.mainPictures.begin(), row.mainPictures.end(),
        [](const PackagePicture& a, const PackagePicture& b) { return a.position < b.position; });
}

// The description's local references. One inside quotes runs to the closing quote (a package
// folder may hold blanks); an unquoted one ends at a blank or a tag's end.
std::vector<std::string> descriptionReferences(std::string_view description) {
    std::vector<std::string> found;
    std::size_t at = 0;
    while ((at = gbkFind(description, "file://", at, true)) != kNotFound) {
        const char quote =
            at > 0 && (description[at - 1] == '"' || description[at - 1] == '\'') ? description[at - 1] : 0;
        std::size_t end = at;
        while (end < description.size() && description[end] != '<' && description[end] != '>' &&
               (quote ? description[end] != quote
                      : description[end] != '"' && description[end] != '\'' && description[end] != ' ')) {
            ++end;
        }
        std::string reference(description.substr(at, end - at));
        if (std::find(found.begin(), found.end(), reference) == found.end())
            found.push_back(std::move(reference));
        at = end;
    }
    return found;
}

UploadRow mapRow(const std::vector<std::string>& fields, PackageLayout layout, int rowNumber,
                 std::string_view pictureFolder) {
    UploadRow row;
    row.rowNumber = rowNumber;
    std::string joined;
    for (const std::string& f : fields) {
        joined += f;
        joined += '\x1f';
    }
    row.contentHash = md5Hex(joined);
    if (static_cast<int>(fields.size()) != packageFieldCount(layout)) {
        row.problem =
            "字段数为" + std::to_string(fields.size()) + "，应为" + std::to_string(packageFieldCount(layout));
        return row;
    }
    auto field = [&](PackageColumn column) -> std::string {
        const int index = packageColumnIndex(layout, column);
        return index < 0 ? std::string() : trimBlanks(fields[static_cast<std::size_t>(index)]);
    };
    row.title = field(PackageColumn::Title);
    row.cid = field(PackageColumn::Cid);
    row.stuffStatus = stuffStatusName(field(PackageColumn::StuffStatus));
    row.locationState = field(PackageColumn::LocationState);
    row.locationCity = field(PackageColumn::LocationCity);
    row.price = field(PackageColumn::Price);
    row.num = field(PackageColumn::Num);
    row.freightPayer = freightPayerName(field(PackageColumn::FreightPayer), layout);
    row.postFee = field(PackageColumn::PostFee);
    row.emsFee = field(PackageColumn::EmsFee);
    row.expressFee = field(PackageColumn::ExpressFee);
    row.description =
        fields[static_cast<std::size_t>(packageColumnIndex(layout, PackageColumn::Description))];
    row.props = joinNonEmpty(field(PackageColumn::Props), ';');
    row.inputPids = field(PackageColumn::InputPids);
    row.inputStr = field(PackageColumn::InputStr);
    row.outerId = field(PackageColumn::OuterId);
    row.propertyAlias = joinNonEmpty(field(PackageColumn::PropertyAlias), ';');
    row.sellPoint = field(PackageColumn::SellPoint);
    row.skus = parseSkuField(field(PackageColumn::SkuProps));
    readPictureList(field(PackageColumn::Pictures), pictureFolder, row);
    row.descriptionPictures = descriptionReferences(row.description);
    // Every field but the price and the stock (the item's and its SKUs'): equal shapes mean an
    // edit changed only what a fast update can change.
    std::string shape;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto column = static_cast<int>(i);
        if (column == packageColumnIndex(layout, PackageColumn::Price) ||
            column == packageColumnIndex(layout, PackageColumn::Num) ||
            column == packageColumnIndex(layout, PackageColumn::SkuProps))
            continue;
        shape += fields[i];
        shape += '\x1f';
    }
    for (const SkuEntry& sku : row.skus) shape += sku.outerId + '\x1e' + sku.properties + '\x1f';
    row.shapeHash = md5Hex(shape);
    return row;
}

}  // namespace

std::vector<std::vector<std::string>> readCsvRecords(std::string_view text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool any = false;  // the record has a character (a blank line gives no record)
    std::size_t i = 0;
    auto endRecord = [&] {
        if (any) {
            record.push_back(std::move(field));
            records.push_back(std::move(record));
        }
        record.clear();
        field.clear();
        any = false;
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"' && field.empty()) {
            any = true;
            ++i;
            while (i < text.size()) {
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
            continue;
        }
        if (c == ',') {
            any = true;
            record.push_back(std::move(field));
            field.clear();
            ++i;
        } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            i += c == '\r' ? 2 : 1;
            endRecord();
        } else {
            any = true;
            field += c;
            ++i;
        }
    }
    endRecord();
    return records;
}

std::vector<SkuEntry> parseSkuField(std::string_view field) {
    // Each entry is "price:quantity:outer:properties;", and the properties hold ";" themselves: a
    // piece with at least four ":" starts an entry, a "pid:vid" piece continues the last one.
    std::vector<SkuEntry> skus;
    for (const std::string& piece : splitNonEmpty(field, ';')) {
        if (std::ranges::count(piece, ':') >= 4) {
            const std::size_t a = piece.find(':');
            const std::size_t b = piece.find(':', a + 1);
            const std::size_t c = piece.find(':', b + 1);
            skus.push_back({piece.substr(0, a), piece.substr(a + 1, b - a - 1),
                            piece.substr(b + 1, c - b - 1), piece.substr(c + 1)});
        } else if (!skus.empty() && std::ranges::count(piece, ':') == 1) {
            skus.back().properties += ";" + piece;
        }
    }
    return skus;
}

std::string localPictureFile(std::string_view reference, std::string_view pictureFolder) {
    std::string path(reference.substr(reference.starts_with("file://") ? 7 : 0));
    if (path.starts_with("//")) path.erase(0, 1);  // "file:///" + a path that had no leading "/"
    if (insidePictureFolder(path, pictureFolder)) return path;
    // The title folder and the file name, under this package's picture folder (a package moved
    // to another folder keeps its pictures beside it).
    const std::size_t last = path.rfind(kPathSeparator);
    if (last == std::string::npos || last == 0) return {};
    const std::size_t before = path.rfind(kPathSeparator, last - 1);
    std::string moved = std::string(pictureFolder) + path.substr(before == std::string::npos ? last : before);
    return insidePictureFolder(moved, pictureFolder) ? moved : std::string();
}

std::optional<long long> skuQuantitySum(const std::vector<SkuEntry>& skus) {
    long long sum = 0;
    for (const SkuEntry& sku : skus) {
        long long quantity = 0;
        const auto [end, error] =
            std::from_chars(sku.quantity.data(), sku.quantity.data() + sku.quantity.size(), quantity);
        if (error != std::errc() || end != sku.quantity.data() + sku.quantity.size() || quantity < 0)
            return std::nullopt;
        sum += quantity;
    }
    return sum;
}

bool feeInRange(const std::string& fee) {
    double value = 0;
    const auto [end, error] = std::from_chars(fee.data(), fee.data() + fee.size(), value);
    return error == std::errc() && end == fee.data() + fee.size() && value >= 0.01 && value <= 999.0;
}

bool insidePictureFolder(std::string_view pathText, std::string_view pictureFolder) {
    for (const std::string& part : gbkSplit(pathText, std::string_view(&kPathSeparator, 1))) {
        if (part == "..") return false;
    }
    std::error_code error;
    // Both resolved: a link inside the folder that points out of it is outside.
    const std::filesystem::path file = std::filesystem::canonical(nativePath(std::string(pathText)), error);
    if (error) return false;
    const std::filesystem::path folder =
        std::filesystem::canonical(nativePath(std::string(pictureFolder)), error);
    if (error) return false;
    const auto [end, rest] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    return end == folder.end() && rest != file.end();
}

UploadPackage parseUploadPackage(std::string_view fileBytes, std::string_view pictureFolder) {
    UploadPackage package;
    package.pictureFolder = std::string(pictureFolder);
    std::string text;
    if (fileBytes.starts_with("\xEF\xBB\xBF")) {
        text = utf8ToGbk(fileBytes.substr(3));
    } else {
        text = std::string(fileBytes);
    }
    const std::vector<std::vector<std::string>> records = readCsvRecords(text);
    if (records.empty()) return package;
    const std::string first = records.front().empty() ? std::string() : trimBlanks(records.front().front());
    if (first.starts_with("version")) {
        package.layout = PackageLayout::V5x;
    } else if (first == "宝贝名称") {
        package.layout = PackageLayout::V4x;
    } else {
        return package;
    }
    package.readable = true;
    const std::size_t headerLines = static_cast<std::size_t>(packageHeaderLines(package.layout));
    int rowNumber = 0;
    for (std::size_t r = headerLines; r < records.size(); ++r) {
        package.rows.push_back(mapRow(records[r], package.layout, ++rowNumber, pictureFolder));
    }
    return package;
}

std::string packagePathStem(std::string_view packagePath) {
    std::string stem(packagePath);
    const std::size_t slash = stem.rfind(kPathSeparator);
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) stem.erase(dot);
    return stem;
}

UploadPackage readUploadPackage(std::string_view packagePath) {
    std::string bytes;
    const std::string path(packagePath);
    const std::string pictureFolder = packagePathStem(path);
    if (!readFileWhole(nativePath(path), bytes)) {
        UploadPackage none;
        none.pictureFolder = pictureFolder;
        return none;
    }
    return parseUploadPackage(bytes, pictureFolder);
}

}  // namespace kopirel
