/*
 * Uploads one package row to the shop as a chain of platform calls: description pictures first,
 * since the item's text needs their remote addresses, then the item with its first main picture,
 * then the pictures that need the new item's number. uploadRow works on its own copy of the row's
 * journal entry and records each confirmed step in both the copy and the journal. A later run
 * therefore skips what is recorded and goes on from there. Before each platform call it asks
 * whether to proceed, which is where a pause or stop takes hold.
 */
#include "upload/upload_steps.h"

#include <algorithm>

#include "download/picture_type.h"
#include "text/gbk.h"
#include "text/native_path.h"

namespace kopirel {
namespace {

std::string rowLabel(const UploadRow& row, int total) {
    return " 上传：第 " + std::to_string(row.rowNumber) + "/" + std::to_string(total) + " 个宝贝";
}

// Only a platform error carries details to show. The other wording also serves an Ok answer that
// lacks the expected field, such as an item without a number.
std::string answerReason(std::string_view step, const GatewayAnswer& answer) {
    if (answer.outcome == GatewayOutcome::PlatformError)
        return std::string(step) + "失败：" + answer.error.describe();
    return std::string(step) + "失败：平台没有应答或应答无法识别";
}

// Keeps empty values in place so the SKU lists stay aligned: outer ids "A", "" and "C" give
// "A,,C". When all are empty the result is "" and not ",,".
std::string joined(const std::vector<SkuEntry>& skus, std::string SkuEntry::*field, char separator) {
    std::string out;
    bool any = false;
    for (std::size_t i = 0; i < skus.size(); ++i) {
        if (i > 0) out += separator;
        out += skus[i].*field;
        any = any || !(skus[i].*field).empty();
    }
    return any ? out : std::string();
}

std::string fileNameOf(const std::string& pathText) {
    const std::size_t slash = pathText.rfind(kPathSeparator);
    return slash == std::string::npos ? pathText : pathText.substr(slash + 1);
}

}  // namespace

// Fills file only after all checks have passed; on failure it stays untouched and reason says why.
// A picture of exactly kMaxPictureBytes is still accepted.
bool readPictureFile(const std::string& pathText, const std::string& parameter, FormFile& file,
                     std::string& reason) {
    std::string bytes;
    if (!readFileWhole(nativePath(pathText), bytes)) {
        reason = "图片文件无法读取：" + pathText;
        return false;
    }
    if (bytes.size() > kMaxPictureBytes) {
        reason = "图片文件超过3MB：" + pathText;
        return false;
    }
    const std::string type = pictureTypeOf(bytes);
    if (type != "jpg" && type != "png" && type != "gif") {
        reason = "图片文件不是jpg、png或gif图片：" + pathText;
        return false;
    }
    // The extension follows the bytes, not the name: a JPEG stored as "a.b.png" loses ".png" and
    // goes out as "a.b.jpg" with image/jpeg.
    std::string name = fileNameOf(pathText);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    file.name = parameter;
    file.fileName = gbkToUtf8(name) + "." + type;
    file.contentType = type == "jpg" ? "image/jpeg" : "image/" + type;
    file.bytes = std::move(bytes);
    return true;
}

// The description comes separately because the row's own text still has local picture references.
// The SKU lists are matched by position, so they must be built from the same skus in the same
// order.
std::vector<RequestParameter> itemAddParameters(const UploadRow& row, std::string_view description,
                                                bool onsale) {
    std::vector<RequestParameter> p = {
        {"num", row.num},
        {"price", row.price},
        {"type", "fixed"},
        {"stuff_status", row.stuffStatus},
        {"title", row.title},
        {"desc", std::string(description)},
        {"location.state", row.locationState},
        {"location.city", row.locationCity},
        {"cid", row.cid},
        {"approve_status", onsale ? "onsale" : "instock"},
        {"props", row.props},
        {"freight_payer", row.freightPayer},
        {"post_fee", row.postFee},
        {"express_fee", row.expressFee},
        {"ems_fee", row.emsFee},
        {"input_pids", row.inputPids},
        {"input_str", row.inputStr},
        {"property_alias", row.propertyAlias},
        {"outer_id", row.outerId},
        {"sell_point", row.sellPoint},
    };
    if (!row.skus.empty()) {
        p.push_back({"sku_properties", joined(row.skus, &SkuEntry::properties, ',')});
        p.push_back({"sku_quantities", joined(row.skus, &SkuEntry::quantity, ',')});
        p.push_back({"sku_prices", joined(row.skus, &SkuEntry::price, ',')});
        p.push_back({"sku_outer_ids", joined(row.skus, &SkuEntry::outerId, ',')});
    }
    return p;
}

// Uses the journal's pairs, so pictures uploaded by an earlier run are replaced too. It must run
// after the row's description pictures are uploaded, or local references remain in the text.
std::string descriptionWithRemotePictures(std::string_view description, const JournalEntry& entry) {
    std::string out(description);
    for (const auto& [local, remote] : entry.pictures) out = replaceAll(out, local, remote);
    return out;
}

// Returns Stopped without a journal change of its own, so the steps recorded so far stand. A
// failure ends the row at that step, and anything already in the shop stays there.
RowResult uploadRow(const UploadRow& row, std::size_t entryIndex, const RowSteps& steps) {
    JournalEntry entry = steps.journal.entry(entryIndex);
    if (entry.state == JournalState::Done) return {RowOutcome::UploadedBefore, {}};
    const std::string label = rowLabel(row, steps.totalRows);
    // Records the reason but leaves the journal state as it is, so the next run resumes at the
    // failed step.
    auto fail = [&](std::string reason) {
        steps.log.append(label + " 上传失败：" + reason);
        steps.journal.update(entryIndex, [&](JournalEntry& e) { e.failure = reason; });
        return RowResult{RowOutcome::Failed, std::move(reason)};
    };
    // Blocks while the run is paused. Without a proceed function the row is never stopped.
    auto stopped = [&] { return !steps.proceed || steps.proceed() ? false : true; };
    if (!row.problem.empty()) return fail("数据包行无法读取：" + row.problem);
    if (row.title.empty()) return fail("宝贝名称为空");
    steps.log.append(label + " 开始上传：" + row.title);

    // Description pictures into the picture space.
    for (const std::string& reference : row.descriptionPictures) {
        if (!entry.remotePicture(reference).empty()) continue;
        if (stopped()) return {RowOutcome::Stopped, {}};
        FormFile file;
        std::string reason;
        if (!readPictureFile(localPictureFile(reference, steps.pictureFolder), "img", file, reason))
            return fail(reason);
        const GatewayAnswer answer = steps.call(
            "taobao.picture.upload",
            {{"picture_category_id", "0"}, {"image_input_title", utf8ToGbk(file.fileName)}}, {file});
        // An Ok answer without a usable path also fails the row; otherwise an empty address would
        // be recorded and later replace the reference in the description.
        const std::string remote = validGbk(utf8ToGbk(answer.response.at("picture/picture_path").text()));
        if (answer.outcome != GatewayOutcome::Ok || remote.empty())
            return fail(answerReason("描述图片上传", answer));
        // Stored under the reference as written in the description, not the resolved file path,
        // because that is the text to be replaced later.
        steps.journal.update(entryIndex,
                             [&](JournalEntry& e) { e.pictures.emplace_back(reference, remote); });
        entry.pictures.emplace_back(reference, remote);
    }

    // The item. An add that went out without a recorded answer is looked up by its outer id first.
    if (entry.state == JournalState::Adding) {
        if (row.outerId.empty()) {
            return fail("上次上传在添加宝贝时中断，宝贝没有商家编码，无法确认是否已添加，请到店铺中核对");
        }
        if (stopped()) return {RowOutcome::Stopped, {}};
        const GatewayAnswer answer = steps.call(
            "taobao.items.custom.get", {{"outer_id", row.outerId}, {"fields", "num_iid,title,outer_id"}}, {});
        if (answer.outcome != GatewayOutcome::Ok) return fail(answerReason("按商家编码查找宝贝", answer));
        const std::string title = gbkToUtf8(row.title);
        // The title is compared as well, since an outer id can belong to several items. The row's
        // title is GBK and is converted to UTF-8 for the comparison.
        for (const JsonValue& item : answer.response.at("items/item").items()) {
            if (item["title"].text() == title && !item["num_iid"].text().empty()) {
                entry.numIid = item["num_iid"].text();
                entry.state = JournalState::Added;
                break;
            }
        }
        if (entry.state == JournalState::Added) {
            steps.journal.update(entryIndex, [&](JournalEntry& e) {
                e.state = JournalState::Added;
                e.numIid = entry.numIid;
            });
        }
    }
    // Adding still stands here when the lookup found no matching item; the add is then sent again.
    if (entry.state == JournalState::New || entry.state == JournalState::Adding) {
        if (stopped()) return {RowOutcome::Stopped, {}};
        std::vector<FormFile> files;
        if (!row.mainPictures.empty()) {
            FormFile image;
            std::string reason;
            // Read before the journal changes to Adding, so an unreadable picture does not make
            // the row look like an add in flight.
            if (!readPictureFile(row.mainPictures.front().file, "image", image, reason)) return fail(reason);
            files.push_back(std::move(image));
        }
        // Must be recorded before the call. If the program ended after sending with the state
        // still New, the next run would add the item a second time without looking it up.
        steps.journal.update(entryIndex, [&](JournalEntry& e) {
            e.state = JournalState::Adding;
            e.outerId = row.outerId;
        });
        const GatewayAnswer answer = steps.call(
            "taobao.item.add",
            itemAddParameters(row, descriptionWithRemotePictures(row.description, entry), steps.onsale),
            files);
        const std::string numIid = answer.response.at("item/num_iid").text();
        if (answer.outcome == GatewayOutcome::Ok && !numIid.empty()) {
            entry.state = JournalState::Added;
            entry.numIid = numIid;
            steps.journal.update(entryIndex, [&](JournalEntry& e) {
                e.state = JournalState::Added;
                e.numIid = numIid;
            });
            steps.log.append(label + " 宝贝已添加，数字ID：" + numIid);
        } else {
            // An error answer means nothing was added; without an answer the add stays in flight.
            if (answer.outcome == GatewayOutcome::PlatformError) {
                // Back in New, the next run adds without a lookup, so a row without an outer id
                // can be tried again too. An Ok answer without a number stays in Adding.
                steps.journal.update(entryIndex, [&](JournalEntry& e) { e.state = JournalState::New; });
            }
            return fail(answerReason("添加宝贝", answer));
        }
    }

    // The other main pictures, then the sale-property pictures.
    for (std::size_t i = 1; i < row.mainPictures.size(); ++i) {
        const PackagePicture& picture = row.mainPictures[i];
        if (std::find(entry.mainAttached.begin(), entry.mainAttached.end(), picture.position) !=
            entry.mainAttached.end()) {
            continue;
        }
        if (stopped()) return {RowOutcome::Stopped, {}};
        FormFile image;
        std::string reason;
        if (!readPictureFile(picture.file, "image", image, reason)) return fail(reason);
        const GatewayAnswer answer = steps.call("taobao.item.img.upload",
                                                {{"num_iid", entry.numIid},
                                                 {"position", std::to_string(picture.position)},
                                                 {"is_major", "false"}},
                                                {image});
        if (answer.outcome != GatewayOutcome::Ok) return fail(answerReason("主图上传", answer));
        // Noted only after an Ok answer, so a failed picture is sent again by the next run while
        // those before it are skipped by position.
        entry.mainAttached.push_back(picture.position);
        steps.journal.update(entryIndex,
                             [&](JournalEntry& e) { e.mainAttached.push_back(picture.position); });
    }
    for (const PackagePicture& picture : row.propertyPictures) {
        // Recognised by the "pid:vid" text, so one picture is sent per sale property value, even
        // if the row lists the value twice.
        if (std::find(entry.propAttached.begin(), entry.propAttached.end(), picture.properties) !=
            entry.propAttached.end()) {
            continue;
        }
        if (stopped()) return {RowOutcome::Stopped, {}};
        FormFile image;
        std::string reason;
        if (!readPictureFile(picture.file, "image", image, reason)) return fail(reason);
        const GatewayAnswer answer =
            steps.call("taobao.item.propimg.upload",
                       {{"num_iid", entry.numIid}, {"properties", picture.properties}}, {image});
        if (answer.outcome != GatewayOutcome::Ok) return fail(answerReason("销售属性图片上传", answer));
        entry.propAttached.push_back(picture.properties);
        steps.journal.update(entryIndex,
                             [&](JournalEntry& e) { e.propAttached.push_back(picture.properties); });
    }
    // Reached only when all steps have succeeded. Done makes later runs return UploadedBefore at
    // once, and clearing failure removes the reason left by an earlier attempt.
    steps.journal.update(entryIndex, [&](JournalEntry& e) {
        e.state = JournalState::Done;
        e.failure.clear();
    });
    steps.log.append(label + " 上传完成");
    return {RowOutcome::Uploaded, {}};
}

}  // namespace kopirel
