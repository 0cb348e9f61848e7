/*
 * Takes one row to the shop through the old interface, or hands it to publishRow when the run has
 * a publisher. uploadRow moves the row's journal entry from New through Adding and Added to Done
 * and commits each change, so a later run can resume where this one ended. Description pictures go
 * up first, then the item with one main picture, then the remaining main and sale-property
 * pictures. The helpers check and load picture files, build the item's parameters and put the
 * remote picture references into the description.
 */
#include "upload/upload_steps.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <system_error>

#include "download/picture_type.h"
#include "text/gbk.h"
#include "text/native_path.h"
#include "upload/publish_steps.h"
#include "upload/row_work.h"

namespace kopirel {
namespace {

// Keeps empty values as empty positions, so that the n-th value of each list belongs to the same
// SKU: outer ids "", "A" and "" become ",A,". When every value is empty the result is "" instead
// of bare separators.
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

// The description without the picture element that holds `reference` (or without the reference
// where it stands outside an element).
std::string withoutPicture(std::string description, std::string_view reference) {
    std::size_t at = 0;
    while ((at = description.find(reference, at)) != std::string::npos) {
        // The reference is inside an element when a '>' follows it and no '>' stands between it
        // and the nearest '<' before it. With '<' at 1, the reference at 11 and '>' at 13, the 13
        // characters from 1 on are erased.
        const std::size_t open = description.rfind('<', at);
        const std::size_t close = description.find('>', at);
        const std::size_t lastClose = description.rfind('>', at);
        if (open != std::string::npos && close != std::string::npos &&
            (lastClose == std::string::npos || lastClose < open)) {
            description.erase(open, close - open + 1);
            // The match lay in the erased text, so the search goes on from where the element
            // began.
            at = open;
        } else {
            description.erase(at, reference.size());
        }
    }
    return description;
}

template <typename T>
bool alreadyIn(const std::vector<T>& list, const T& value) {
    return std::ranges::find(list, value) != list.end();
}

}  // namespace

// `file` is filled in only after the checks have passed; on failure `reason` is set and `file`
// stays as it was.
bool readPictureFile(const std::string& pathText, std::string_view pictureFolder,
                     const std::string& parameter, FormFile& file, std::string& reason) {
    if (pathText.empty() || !insidePictureFolder(pathText, pictureFolder)) {
        reason = "图片不在数据包的图片文件夹中，不上传：" + pathText;
        return false;
    }
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(nativePath(pathText), error);
    if (error) {
        reason = "图片文件无法读取：" + pathText;
        return false;
    }
    // Tested before the read, so that an oversized file is not loaded into memory.
    if (size > kMaxPictureBytes) {
        reason = "图片文件超过3MB：" + pathText;
        return false;
    }
    if (size == 0) {
        reason = "图片文件是空的：" + pathText;
        return false;
    }
    std::string bytes;
    // The size is tested again because the file can change between the size query and the read.
    if (!readFileWhole(nativePath(pathText), bytes) || bytes.size() > kMaxPictureBytes) {
        reason = "图片文件无法读取：" + pathText;
        return false;
    }
    // The type comes from the bytes, not from the extension, and decides both the sent name and
    // the content type: "red.shoe.bmp" holding PNG data goes out as "red.shoe.png" with image/png.
    const std::string type = pictureTypeOf(bytes);
    if (type != "jpg" && type != "png" && type != "gif") {
        reason = "图片文件不是jpg、png或gif图片：" + pathText;
        return false;
    }
    std::string name(pathTextFileName(pathText));
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    file.name = parameter;
    file.fileName = gbkToUtf8(name) + "." + type;
    file.contentType = type == "jpg" ? "image/jpeg" : "image/" + type;
    file.bytes = std::move(bytes);
    return true;
}

std::vector<RequestParameter> itemAddParameters(const UploadRow& row, std::string_view description,
                                                bool onsale) {
    // For a row with SKUs the sum of their quantities replaces the row's number: 3, 5 and 2 give
    // "10". When no sum can be formed, the row's own number is kept.
    std::string num = row.num;
    if (!row.skus.empty()) {
        if (const auto sum = skuQuantitySum(row.skus)) num = std::to_string(*sum);
    }
    std::vector<RequestParameter> p = {
        {"num", num},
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
    };
    // The platform takes fees only from a buyer who pays the freight, each within 0.01-999.00; a
    // buyer-paid freight without one such fee is free freight, which the seller pays.
    std::vector<RequestParameter> fees;
    // With a post fee of "0.00" and an express fee of "12.00", the buyer pays and the express fee
    // alone is sent; with no fee in range, the payer becomes the seller.
    if (row.freightPayer == "buyer") {
        for (const auto& [name, fee] : {std::pair<const char*, const std::string&>{"post_fee", row.postFee},
                                        {"express_fee", row.expressFee},
                                        {"ems_fee", row.emsFee}}) {
            if (feeInRange(fee)) fees.push_back({name, fee});
        }
    }
    p.push_back({"freight_payer", fees.empty() ? "seller" : "buyer"});
    p.insert(p.end(), fees.begin(), fees.end());
    p.insert(p.end(), {{"input_pids", row.inputPids},
                       {"input_str", row.inputStr},
                       {"property_alias", row.propertyAlias},
                       {"outer_id", row.outerId},
                       {"sell_point", row.sellPoint}});
    if (!row.skus.empty()) {
        p.push_back({"sku_properties", joined(row.skus, &SkuEntry::properties, ',')});
        p.push_back({"sku_quantities", joined(row.skus, &SkuEntry::quantity, ',')});
        p.push_back({"sku_prices", joined(row.skus, &SkuEntry::price, ',')});
        p.push_back({"sku_outer_ids", joined(row.skus, &SkuEntry::outerId, ',')});
    }
    return p;
}

// Skipped pictures are removed first, while the description still holds the row's own references;
// the pictures recorded in the entry then have their local reference replaced by the remote one.
std::string descriptionWithRemotePictures(std::string_view description, const JournalEntry& entry,
                                          const std::vector<std::string>& skipped) {
    std::string out(description);
    for (const std::string& reference : skipped) out = withoutPicture(std::move(out), reference);
    for (const auto& [local, remote] : entry.pictures) out = replaceAll(out, local, remote);
    return out;
}

RowResult uploadRow(const UploadRow& row, std::size_t entryIndex, bool changedSince, const RowSteps& steps) {
    if (steps.publisher) return publishRow(row, entryIndex, changedSince, steps);
    RowWork work(row, entryIndex, steps);
    // Bound by reference, because the state tests below, above all the loop's, must see what each
    // commit has changed.
    const JournalEntry& entry = work.entry;
    // Tested before the row's own problems, so a finished item is reported as uploaded even if its
    // row can no longer be read properly.
    if (entry.state == JournalState::Done)
        return {changedSince ? RowOutcome::ChangedSince : RowOutcome::UploadedBefore, {}};
    // The item went up with older values, so the edited row's pictures are not attached to it; the
    // row is reported as changed and nothing is sent.
    if (entry.state == JournalState::Added && changedSince) return {RowOutcome::ChangedSince, {}};
    const std::string& label = work.label;
    auto commit = [&](const std::function<void(JournalEntry&)>& change) { return work.commit(change); };
    auto fail = [&](std::string reason) { return work.fail(std::move(reason)); };
    auto journalFailed = [&] { return work.journalFailed(); };
    if (!row.problem.empty()) return fail("数据包行无法读取：" + row.problem);
    if (row.title.empty()) return fail("宝贝名称为空");
    steps.log.append(label + " 开始上传：" + row.title);

    // Description pictures into the picture space; one that cannot go up is left out.
    std::vector<std::string> skipped;
    if (auto ended = work.descriptionPictures(skipped)) return *ended;

    // The item's image: the first main picture that can go up. Its position is recorded with the
    // item, so the pictures still to attach are those whose positions the entry does not hold.
    std::optional<std::pair<int, FormFile>> major;
    // An entry already Added needs no image for the add, so none is loaded. If position 1 cannot
    // be read and position 2 can, 2 becomes the image; the loop over the main pictures later tries
    // 1 again and logs it as skipped.
    if (entry.state != JournalState::Added) {
        for (const PackagePicture& picture : row.mainPictures) {
            FormFile image;
            std::string reason;
            // A picture left out is logged where the others are attached.
            if (!readPictureFile(picture.file, steps.pictureFolder, "image", image, reason)) continue;
            major.emplace(picture.position, std::move(image));
            break;
        }
    }

    // The item is in the shop as `numIid`, with `major` as its image.
    auto markAdded = [&](const std::string& numIid) {
        // State, id and image position go into one commit. Split up, an interruption between them
        // could leave an added item without its id or send its image a second time.
        return commit([&](JournalEntry& e) {
            e.state = JournalState::Added;
            e.numIid = numIid;
            if (major && !alreadyIn(e.mainAttached, major->first)) e.mainAttached.push_back(major->first);
        });
    };

    // The item. An add that went out without a recorded answer is looked up first.
    for (int attempt = 1; entry.state == JournalState::New || entry.state == JournalState::Adding;
         ++attempt) {
        if (work.stopped()) return {RowOutcome::Stopped, {}};
        if (entry.state == JournalState::Adding) {
            const ItemLookup found = work.lookUpItem();
            // Not knowing is treated as a failure of the row, since adding now could put the same
            // item into the shop twice.
            if (found.result == ItemLookup::Result::Unknown) {
                return fail("上次添加宝贝时没有收到平台应答，现在无法确认宝贝是否已添加（" + found.reason +
                            "），为免重复添加请到店铺中核对");
            }
            if (found.result == ItemLookup::Result::Found) {
                if (!markAdded(found.numIid)) return journalFailed();
                steps.log.append(label + " 宝贝已在店铺中，数字ID：" + found.numIid);
                break;
            }
        }
        if (changedSince && entry.state == JournalState::Adding)
            changedSince = false;  // never added: new values go
        // Committed before the call goes out: if the program ends before the answer is recorded,
        // the next run finds Adding and looks the item up instead of adding it blindly. The hashes
        // stored are those of the values now being sent.
        if (!commit([&](JournalEntry& e) {
                e.state = JournalState::Adding;
                e.outerId = row.outerId;
                e.digest = row.contentHash;
                e.shape = row.shapeHash;
                ++e.attempts;
            }))
            return journalFailed();
        std::vector<FormFile> files;
        // Copied, not moved, because a further attempt needs the image again.
        if (major) files.push_back(major->second);
        const GatewayAnswer answer =
            steps.call("taobao.item.add",
                       itemAddParameters(row, descriptionWithRemotePictures(row.description, entry, skipped),
                                         steps.onsale),
                       files, CallKind::Creates);
        const std::string numIid = answer.response.at("item/num_iid").text();
        // An Ok answer without a usable id passes this test and the next one by and counts as
        // unknown, so another attempt begins with a lookup.
        if (answer.outcome == GatewayOutcome::Ok && validItemId(numIid) && !numIid.empty()) {
            if (!markAdded(numIid)) return journalFailed();
            steps.log.append(label + " 宝贝已添加，数字ID：" + numIid);
            break;
        }
        if (answer.outcome == GatewayOutcome::PlatformError && !answer.unknownWhetherDone()) {
            // An error answer means nothing was added.
            if (!commit([](JournalEntry& e) { e.state = JournalState::New; })) return journalFailed();
            return fail(answerReason("添加宝贝", answer));
        }
        // No usable answer, a redirect or a "retry later": whether the item exists is unknown, and
        // the next attempt looks it up first.
        if (answer.outcome == GatewayOutcome::Redirected || attempt >= steps.maxAttempts)
            return fail(answerReason("添加宝贝", answer));
        // The state is still Adding here, so the next turn starts with the lookup. With
        // maxAttempts at 8 there are at most seven pauses; the eighth unclear answer fails the
        // row.
        steps.log.append(label + " " + answerReason("添加宝贝", answer) + "，查找店铺后再试");
        if (steps.pause) steps.pause(attempt);
    }
    // The other main pictures, then the sale-property pictures.
    auto attach = [&](std::string_view method, std::string_view step,
                      const std::vector<RequestParameter>& parameters, const FormFile& image,
                      const std::function<void(JournalEntry&)>& done) -> std::optional<RowResult> {
        // No answer means that the run is stopping. For the callers, an empty result of this
        // lambda means that the picture is up and recorded and the next one may follow.
        const std::optional<GatewayAnswer> answer = work.sendPicture(method, parameters, image);
        if (!answer) return RowResult{RowOutcome::Stopped, {}};
        if (answer->outcome != GatewayOutcome::Ok) return fail(answerReason(step, *answer));
        // Recorded picture by picture, so a later run sends only those still missing.
        if (!commit(done)) return journalFailed();
        return std::nullopt;
    };
    for (const PackagePicture& picture : row.mainPictures) {
        const int position = picture.position;
        if (alreadyIn(entry.mainAttached, position)) continue;
        FormFile image;
        std::string reason;
        // A local file that cannot be used is skipped and the row goes on, whereas a picture whose
        // upload does not succeed fails the row in attach.
        if (!readPictureFile(picture.file, steps.pictureFolder, "image", image, reason)) {
            work.skip(reason);
            continue;
        }
        if (auto ended = attach(
                "taobao.item.img.upload", "主图上传",
                {{"num_iid", entry.numIid}, {"position", std::to_string(position)}, {"is_major", "false"}},
                image, [position](JournalEntry& e) { e.mainAttached.push_back(position); }))
            return *ended;
    }
    for (const PackagePicture& picture : row.propertyPictures) {
        // The properties text is the key, so a second picture for the same properties is passed
        // over once the first has been recorded.
        if (alreadyIn(entry.propAttached, picture.properties)) continue;
        FormFile image;
        std::string reason;
        if (!readPictureFile(picture.file, steps.pictureFolder, "image", image, reason)) {
            work.skip(reason);
            continue;
        }
        const std::string properties = picture.properties;
        if (auto ended = attach("taobao.item.propimg.upload", "销售属性图片上传",
                                {{"num_iid", entry.numIid}, {"properties", properties}}, image,
                                [properties](JournalEntry& e) { e.propAttached.push_back(properties); }))
            return *ended;
    }
    // Done comes after both picture loops; set any earlier, it would make a later run return at
    // the top and leave the remaining pictures unsent. The text of an earlier failure is cleared
    // in the same commit.
    if (!commit([](JournalEntry& e) {
            e.state = JournalState::Done;
            e.failure.clear();
        }))
        return journalFailed();
    steps.log.append(label + " 上传完成");
    return {changedSince ? RowOutcome::ChangedSince : RowOutcome::Uploaded, {}};
}

}  // namespace kopirel
