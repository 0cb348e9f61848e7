#include "upload/row_work.h"

#include <charconv>

#include "text/gbk.h"

namespace kopirel {
namespace {

std::string rowLabel(const UploadRow& row, int total) {
    return " 上传：第 " + std::to_string(row.rowNumber) + "/" + std::to_string(total) + " 个宝贝";
}

// An outer id that taobao.items.custom.get can look up: it reads its parameter as a
// comma-separated list.
bool listSafe(std::string_view outerId) {
    return !outerId.empty() && outerId.find_first_of(",\"'") == std::string_view::npos;
}

}  // namespace

std::string answerReason(std::string_view step, const GatewayAnswer& answer) {
    if (answer.outcome == GatewayOutcome::PlatformError)
        return std::string(step) + "失败：" + answer.error.describe();
    if (!answer.transport.empty()) return std::string(step) + "失败：" + answer.transport;
    return std::string(step) + "失败：平台没有应答或应答无法识别";
}

RowWork::RowWork(const UploadRow& uploadRow, std::size_t index, const RowSteps& rowSteps)
    : row(uploadRow),
      steps(rowSteps),
      entryIndex(index),
      label(rowLabel(uploadRow, rowSteps.totalRows)),
      entry(rowSteps.journal.entry(index)) {}

bool RowWork::commit(const std::function<void(JournalEntry&)>& change) {
    if (!steps.journal.update(entryIndex, change)) return false;
    entry = steps.journal.entry(entryIndex);
    return true;
}

RowResult RowWork::journalFailed() const {
    return {RowOutcome::JournalFailed, steps.journal.problem()};
}

RowResult RowWork::fail(std::string reason) {
    steps.log.append(label + " 上传失败：" + reason);
    if (!commit([&](JournalEntry& e) { e.failure = reason; })) return journalFailed();
    return {RowOutcome::Failed, std::move(reason)};
}

void RowWork::skip(const std::string& reason) const {
    steps.log.append(label + " 跳过图片：" + reason);
}

bool RowWork::stopped() const {
    return steps.proceed && !steps.proceed();
}

std::optional<GatewayAnswer> RowWork::sendPicture(std::string_view method,
                                                  const std::vector<RequestParameter>& parameters,
                                                  const FormFile& file) {
    for (int attempt = 1;; ++attempt) {
        if (stopped()) return std::nullopt;
        GatewayAnswer answer = steps.call(method, parameters, {file}, CallKind::Creates);
        if (answer.outcome == GatewayOutcome::Ok || !answer.unknownWhetherDone() ||
            attempt >= steps.maxAttempts)
            return answer;
        if (steps.pause) steps.pause(attempt);
    }
}

std::optional<RowResult> RowWork::toPictureSpace(const std::string& reference, const std::string& pathText,
                                                 std::vector<std::string>* skipped, std::string_view step) {
    if (!entry.remotePicture(reference).empty()) return std::nullopt;
    FormFile file;
    std::string reason;
    if (!readPictureFile(pathText, steps.pictureFolder, "img", file, reason)) {
        skip(reason.ends_with("：") ? reason + reference : reason);
        if (skipped) skipped->push_back(reference);
        return std::nullopt;
    }
    const std::optional<GatewayAnswer> answer =
        sendPicture("taobao.picture.upload",
                    {{"picture_category_id", "0"}, {"image_input_title", utf8ToGbk(file.fileName)}}, file);
    if (!answer) return RowResult{RowOutcome::Stopped, {}};
    const std::string remote = validGbk(utf8ToGbk(answer->response.at("picture/picture_path").text()));
    if (answer->outcome != GatewayOutcome::Ok || remote.empty()) return fail(answerReason(step, *answer));
    if (!commit([&](JournalEntry& e) { e.pictures.emplace_back(reference, remote); })) return journalFailed();
    return std::nullopt;
}

std::optional<RowResult> RowWork::descriptionPictures(std::vector<std::string>& skipped) {
    for (const std::string& reference : row.descriptionPictures) {
        if (auto ended = toPictureSpace(reference, localPictureFile(reference, steps.pictureFolder), &skipped,
                                        "描述图片上传"))
            return ended;
    }
    return std::nullopt;
}

ItemLookup RowWork::lookUpItem() const {
    const std::string title = gbkToUtf8(row.title);
    const std::string outer = gbkToUtf8(row.outerId);
    auto matches = [&](const JsonValue& item) {
        return item["title"].text() == title && item["outer_id"].text() == outer &&
               validItemId(item["num_iid"].text()) && !item["num_iid"].text().empty();
    };
    if (listSafe(row.outerId)) {
        const GatewayAnswer answer = steps.call(
            "taobao.items.custom.get", {{"outer_id", row.outerId}, {"fields", "num_iid,title,outer_id"}}, {},
            CallKind::Reads);
        if (answer.outcome != GatewayOutcome::Ok)
            return {ItemLookup::Result::Unknown, {}, answerReason("按商家编码查找宝贝", answer)};
        for (const JsonValue& item : answer.response.at("items/item").items()) {
            if (matches(item)) return {ItemLookup::Result::Found, item["num_iid"].text(), {}};
        }
        return {ItemLookup::Result::NotFound, {}, {}};
    }
    constexpr int kPageSize = 200;
    constexpr int kMostPages = 10;
    for (const char* method : {"taobao.items.inventory.get", "taobao.items.onsale.get"}) {
        for (int page = 1;; ++page) {
            if (page > kMostPages) return {ItemLookup::Result::Unknown, {}, "店铺中同名宝贝太多"};
            const GatewayAnswer answer = steps.call(method,
                                                    {{"q", row.title},
                                                     {"fields", "num_iid,title,outer_id"},
                                                     {"page_no", std::to_string(page)},
                                                     {"page_size", std::to_string(kPageSize)}},
                                                    {}, CallKind::Reads);
            if (answer.outcome != GatewayOutcome::Ok)
                return {ItemLookup::Result::Unknown, {}, answerReason("按标题查找宝贝", answer)};
            const auto& items = answer.response.at("items/item").items();
            for (const JsonValue& item : items) {
                if (matches(item)) return {ItemLookup::Result::Found, item["num_iid"].text(), {}};
            }
            long long total = 0;
            const std::string totalText = answer.response["total_results"].text();
            std::from_chars(totalText.data(), totalText.data() + totalText.size(), total);
            if (items.empty() || static_cast<long long>(page) * kPageSize >= total) break;
        }
    }
    return {ItemLookup::Result::NotFound, {}, {}};
}

}  // namespace kopirel
