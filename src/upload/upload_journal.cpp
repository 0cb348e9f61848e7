#include "upload/upload_journal.h"

#include <charconv>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "text/gbk.h"
#include "text/native_path.h"
#include "upload/json_value.h"

namespace kopirel {
namespace {

constexpr const char* kStateNames[] = {"new", "adding", "added", "done"};

std::string stateName(JournalState state) {
    return kStateNames[static_cast<int>(state)];
}

JournalState stateFromName(std::string_view name) {
    for (int i = 0; i < 4; ++i) {
        if (name == kStateNames[i]) return static_cast<JournalState>(i);
    }
    return JournalState::New;
}

int toInt(const std::string& text) {
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The journal is UTF-8 JSON so that any editor reads it; texts inside the engine are GBK.
JsonValue text(std::string_view gbk) {
    return JsonValue::makeString(gb18030ToUtf8(gbk));
}

std::string gbkOf(const JsonValue& value) {
    return utf8ToGb18030(value.text());
}

std::string withoutCsvEnding(std::string_view packagePath) {
    std::string base(packagePath);
    const std::size_t slash = base.rfind(kPathSeparator);
    const std::size_t dot = base.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.erase(dot);
    return base;
}

}  // namespace

std::string JournalEntry::remotePicture(std::string_view reference) const {
    for (const auto& [local, remote] : pictures) {
        if (local == reference) return remote;
    }
    return {};
}

std::string journalPathFor(std::string_view packagePath) {
    return withoutCsvEnding(packagePath) + ".upload.json";
}

std::string failureListPathFor(std::string_view packagePath) {
    return withoutCsvEnding(packagePath) + ".upload-failures.txt";
}

UploadJournal::UploadJournal(std::string journalPath) : pathText(std::move(journalPath)) {}

bool UploadJournal::load() {
    std::lock_guard lock(mutex);
    entries.clear();
    rowTexts.clear();
    std::error_code error;
    if (!std::filesystem::exists(nativePath(pathText), error)) return true;
    std::string bytes;
    if (!readFileWhole(nativePath(pathText), bytes)) return false;
    const std::optional<JsonValue> json = parseJson(bytes);
    if (!json || !(*json)["rows"].isArray()) return false;
    for (const JsonValue& row : (*json)["rows"].items()) {
        JournalEntry entry;
        entry.rowNumber = toInt(row["row"].text());
        entry.hash = row["hash"].text();
        entry.title = gbkOf(row["title"]);
        entry.outerId = gbkOf(row["outerId"]);
        entry.state = stateFromName(row["state"].text());
        entry.numIid = row["numIid"].text();
        for (const auto& [local, remote] : row["pictures"].members()) {
            entry.pictures.emplace_back(utf8ToGb18030(local), gbkOf(remote));
        }
        for (const JsonValue& position : row["mainAttached"].items())
            entry.mainAttached.push_back(toInt(position.text()));
        for (const JsonValue& properties : row["propAttached"].items())
            entry.propAttached.push_back(gbkOf(properties));
        entry.failure = gbkOf(row["failure"]);
        entries.push_back(std::move(entry));
    }
    for (std::size_t i = 0; i < entries.size(); ++i) refreshRowText(i);
    return true;
}

std::vector<std::size_t> UploadJournal::attach(const std::vector<UploadRow>& rows) {
    std::lock_guard lock(mutex);
    std::vector<std::size_t> indexes(rows.size(), 0);
    std::vector<bool> assigned(rows.size(), false);
    std::vector<bool> used(entries.size(), false);
    // First the rows whose content is unchanged, wherever they stand now.
    std::multimap<std::string, std::size_t> byHash;
    for (std::size_t e = 0; e < entries.size(); ++e) byHash.emplace(entries[e].hash, e);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        auto [first, last] = byHash.equal_range(rows[r].contentHash);
        for (auto it = first; it != last; ++it) {
            if (used[it->second]) continue;
            used[it->second] = true;
            assigned[r] = true;
            indexes[r] = it->second;
            entries[it->second].rowNumber = rows[r].rowNumber;
            break;
        }
    }
    // Then edited rows: the entry of the same row number that no unchanged row claimed.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (assigned[r]) continue;
        for (std::size_t e = 0; e < entries.size(); ++e) {
            if (used[e] || entries[e].rowNumber != rows[r].rowNumber) continue;
            used[e] = true;
            assigned[r] = true;
            indexes[r] = e;
            entries[e].hash = rows[r].contentHash;
            entries[e].title = rows[r].title;
            break;
        }
        if (assigned[r]) continue;
        JournalEntry fresh;
        fresh.rowNumber = rows[r].rowNumber;
        fresh.hash = rows[r].contentHash;
        fresh.title = rows[r].title;
        fresh.outerId = rows[r].outerId;
        entries.push_back(std::move(fresh));
        used.push_back(true);
        indexes[r] = entries.size() - 1;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) refreshRowText(i);
    return indexes;
}

JournalEntry UploadJournal::entry(std::size_t index) const {
    std::lock_guard lock(mutex);
    return entries.at(index);
}

bool UploadJournal::update(std::size_t index, const std::function<void(JournalEntry&)>& change) {
    std::uint64_t mine = 0;
    {
        std::lock_guard lock(mutex);
        change(entries.at(index));
        refreshRowText(index);
        mine = ++changes;
    }
    std::lock_guard writing(writeMutex);
    // A write that began after this change held it.
    if (written >= mine) return lastWriteOk;
    std::string text;
    std::uint64_t held = 0;
    {
        std::lock_guard lock(mutex);
        text = serializedLocked();
        held = changes;
    }
    lastWriteOk = writeFileWhole(nativePath(pathText), text);
    written = held;
    return lastWriteOk;
}

std::string UploadJournal::serialized() const {
    std::lock_guard lock(mutex);
    return serializedLocked();
}

void UploadJournal::refreshRowText(std::size_t index) {
    if (rowTexts.size() < entries.size()) rowTexts.resize(entries.size());
    const JournalEntry& e = entries[index];
    {
        JsonValue row = JsonValue::makeObject();
        row.set("row", JsonValue::makeNumber(std::to_string(e.rowNumber)));
        row.set("hash", JsonValue::makeString(e.hash));
        row.set("title", text(e.title));
        row.set("outerId", text(e.outerId));
        row.set("state", JsonValue::makeString(stateName(e.state)));
        if (!e.numIid.empty()) row.set("numIid", JsonValue::makeString(e.numIid));
        JsonValue pictures = JsonValue::makeObject();
        for (const auto& [local, remote] : e.pictures) pictures.set(gb18030ToUtf8(local), text(remote));
        row.set("pictures", std::move(pictures));
        JsonValue main = JsonValue::makeArray();
        for (int position : e.mainAttached) main.append(JsonValue::makeNumber(std::to_string(position)));
        row.set("mainAttached", std::move(main));
        JsonValue props = JsonValue::makeArray();
        for (const std::string& properties : e.propAttached) props.append(text(properties));
        row.set("propAttached", std::move(props));
        if (!e.failure.empty()) row.set("failure", text(e.failure));
        rowTexts[index] = row.serialize();
    }
}

std::string UploadJournal::serializedLocked() const {
    // Only the changed entry is serialized again: the journal is written after every step.
    std::string out = "{\"journal\":\"kopirel upload\",\"version\":1,\"rows\":[\n";
    for (std::size_t i = 0; i < rowTexts.size(); ++i) {
        if (i > 0) out += ",\n";
        out += rowTexts[i];
    }
    out += "\n]}\n";
    return out;
}

}  // namespace kopirel
