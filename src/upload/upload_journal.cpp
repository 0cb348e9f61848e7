#include "upload/upload_journal.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "download/md5.h"
#include "text/gbk.h"
#include "text/native_path.h"
#include "upload/json_value.h"

namespace kopirel {
namespace {

constexpr const char* kFormat = "kopirel upload journal";
constexpr const char* kVersion = "3";
// Version 2 lacked the shape digest and the categories' rule documents; it is upgraded in place.
constexpr const char* kUpgradableVersion = "2";
constexpr const char* kCategoriesTable =
    "CREATE TABLE categories(cid TEXT PRIMARY KEY, market TEXT NOT NULL, document TEXT NOT NULL,"
    " fetched TEXT NOT NULL) WITHOUT ROWID";
constexpr const char* kStateNames[] = {"new", "adding", "added", "done"};
constexpr std::string_view kLegacyKeyPrefix = "legacy:";

std::string stateName(JournalState state) {
    return kStateNames[static_cast<int>(state)];
}

bool stateFromName(std::string_view name, JournalState& state) {
    for (int i = 0; i < 4; ++i) {
        if (name == kStateNames[i]) {
            state = static_cast<JournalState>(i);
            return true;
        }
    }
    return false;
}

bool toInt(std::string_view text, int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// The journal's texts are UTF-8 so that any SQLite tool shows them; inside the engine they are GBK.
std::string utf8Of(std::string_view gbk) {
    return gb18030ToUtf8(gbk);
}

std::string gbkOf(std::string_view utf8) {
    return utf8ToGb18030(utf8);
}

std::string picturesText(const JournalEntry& e) {
    JsonValue pictures = JsonValue::makeObject();
    for (const auto& [local, remote] : e.pictures)
        pictures.set(utf8Of(local), JsonValue::makeString(utf8Of(remote)));
    return pictures.serialize();
}

std::string mainAttachedText(const JournalEntry& e) {
    JsonValue list = JsonValue::makeArray();
    for (int position : e.mainAttached) list.append(JsonValue::makeNumber(std::to_string(position)));
    return list.serialize();
}

std::string propAttachedText(const JournalEntry& e) {
    JsonValue list = JsonValue::makeArray();
    for (const std::string& properties : e.propAttached)
        list.append(JsonValue::makeString(utf8Of(properties)));
    return list.serialize();
}

// An entry's item id is a platform's id, and one is there from the add on.
bool itemIdFits(const JournalEntry& e) {
    return validItemId(e.numIid) && (e.state < JournalState::Added || !e.numIid.empty());
}

// Reads the three lists into `e`; false when one is not what this program writes.
bool readLists(const JsonValue& pictures, const JsonValue& mainAttached, const JsonValue& propAttached,
               JournalEntry& e) {
    if (!pictures.isObject() || !mainAttached.isArray() || !propAttached.isArray()) return false;
    for (const auto& [local, remote] : pictures.members()) {
        if (remote.kind() != JsonValue::Kind::String) return false;
        e.pictures.emplace_back(gbkOf(local), gbkOf(remote.text()));
    }
    for (const JsonValue& position : mainAttached.items()) {
        int value = 0;
        if (position.kind() != JsonValue::Kind::Number || !toInt(position.text(), value)) return false;
        e.mainAttached.push_back(value);
    }
    for (const JsonValue& properties : propAttached.items()) {
        if (properties.kind() != JsonValue::Kind::String) return false;
        e.propAttached.push_back(gbkOf(properties.text()));
    }
    return true;
}

// The same from the journal's three list columns (JSON texts).
bool readListColumns(std::string_view pictures, std::string_view mainAttached, std::string_view propAttached,
                     JournalEntry& e) {
    const std::optional<JsonValue> p = parseJson(pictures);
    const std::optional<JsonValue> m = parseJson(mainAttached);
    const std::optional<JsonValue> a = parseJson(propAttached);
    return p && m && a && readLists(*p, *m, *a, e);
}

bool execute(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

// A prepared statement that finalizes itself.
class JournalStatement {
public:
    JournalStatement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &handle, nullptr); }
    ~JournalStatement() { sqlite3_finalize(handle); }
    JournalStatement(const JournalStatement&) = delete;
    JournalStatement& operator=(const JournalStatement&) = delete;

    bool valid() const { return handle != nullptr; }
    void bind(int index, std::string_view text) {
        sqlite3_bind_text(handle, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, int value) { sqlite3_bind_int(handle, index, value); }
    int step() { return handle ? sqlite3_step(handle) : SQLITE_ERROR; }
    void reset() {
        sqlite3_reset(handle);
        sqlite3_clear_bindings(handle);
    }
    std::string text(int column) const {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(handle, column));
        return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(handle, column)))
                     : std::string();
    }
    int type(int column) const { return sqlite3_column_type(handle, column); }

private:
    sqlite3_stmt* handle = nullptr;
};

bool validItemId(std::string_view id) {
    return id.size() <= 20 && std::ranges::all_of(id, [](char c) { return c >= '0' && c <= '9'; });
}

std::string JournalEntry::remotePicture(std::string_view reference) const {
    for (const auto& [local, remote] : pictures) {
        if (local == reference) return remote;
    }
    return {};
}

std::string journalPathFor(std::string_view packagePath) {
    return packagePathStem(packagePath) + ".upload.db";
}

std::string legacyJournalPathFor(std::string_view packagePath) {
    return packagePathStem(packagePath) + ".upload.json";
}

std::string failureListPathFor(std::string_view packagePath) {
    return packagePathStem(packagePath) + ".upload-failures.txt";
}

std::string uploadLockPathFor(std::string_view packagePath) {
    return packagePathStem(packagePath) + ".upload.lock";
}

std::vector<std::string> rowKeys(const std::vector<UploadRow>& rows) {
    std::map<std::string, int> outerCount;
    for (const UploadRow& row : rows) {
        if (!row.outerId.empty()) ++outerCount[row.outerId];
    }
    std::vector<std::string> keys;
    keys.reserve(rows.size());
    std::map<std::string, int> seen;
    for (const UploadRow& row : rows) {
        std::string key;
        if (!row.outerId.empty() && outerCount[row.outerId] == 1) {
            key = "outer:" + row.outerId;
        } else {
            // The fields that make the item; price, stock and texts may be edited without making
            // another item of it.
            std::string identity = row.title + '\x1f' + row.cid + '\x1f' + row.props + '\x1f' + row.outerId;
            for (const PackagePicture& picture : row.mainPictures) {
                identity += '\x1f';
                identity += pathTextFileName(picture.file);
            }
            if (!row.problem.empty()) identity += '\x1f' + row.contentHash;
            key = "item:" + md5Hex(identity);
        }
        const int n = ++seen[key];
        if (n > 1) key += "#" + std::to_string(n);
        keys.push_back(std::move(key));
    }
    return keys;
}

UploadJournal::UploadJournal(std::string journalPath, std::string packageName)
    : pathText(std::move(journalPath)), package(std::move(packageName)) {}

UploadJournal::~UploadJournal() {
    upsert.reset();
    if (db) sqlite3_close_v2(db);
}

bool UploadJournal::fail(const std::string& what) {
    std::string cause = db ? std::string(sqlite3_errmsg(db)) : std::string();
    lastProblem = what + pathText + (cause.empty() || cause == "not an error" ? "" : "（" + cause + "）");
    return false;
}

std::string UploadJournal::problem() const {
    std::lock_guard lock(mutex);
    return lastProblem;
}

std::size_t UploadJournal::size() const {
    std::lock_guard lock(mutex);
    return entries.size();
}

bool UploadJournal::open(const std::string& legacyPath) {
    std::lock_guard lock(mutex);
    lastProblem.clear();
    entries.clear();
    std::error_code error;
    const bool exists = std::filesystem::exists(nativePath(pathText), error);
    if (error) return fail("上传记录无法读取，为免重复上传未开始：");
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (exists ? 0 : SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(nativePath(pathText).c_str(), &db, flags, nullptr) != SQLITE_OK) {
        return fail(exists ? "上传记录无法读取，为免重复上传未开始："
                           : "上传记录无法创建，为免重复上传未开始：");
    }
    sqlite3_busy_timeout(db, 5000);
    // A journal whose creation was cut short (a kill or a power cut before its tables were
    // committed) is an empty database: it holds no step, and is made as a new one.
    if (exists && !holdsTables()) {
        if (!createSchema()) return false;
        if (!legacyPath.empty() && std::filesystem::exists(nativePath(legacyPath), error) &&
            !convertLegacy(legacyPath))
            return false;
    } else if (exists) {
        if (!readEntries()) return false;
    } else {
        const bool made = createSchema() &&
                          (legacyPath.empty() || !std::filesystem::exists(nativePath(legacyPath), error) ||
                           convertLegacy(legacyPath));
        if (!made) {
            // A journal made just now and not usable is not left behind to be read next time.
            upsert.reset();
            sqlite3_close_v2(db);
            db = nullptr;
            std::filesystem::remove(nativePath(pathText), error);
            return false;
        }
    }
    return true;
}

bool UploadJournal::holdsTables() const {
    JournalStatement select(db, "SELECT count(*) FROM sqlite_master");
    // A file that is no database answers no row here: readEntries refuses it by name.
    return select.step() != SQLITE_ROW || select.text(0) != "0";
}

bool UploadJournal::createSchema() {
    // WAL with synchronous=FULL: a commit is on disk when it returns, and a commit writes only
    // its own pages.
    if (!execute(db, "PRAGMA journal_mode=WAL") || !execute(db, "PRAGMA synchronous=FULL"))
        return fail("上传记录无法创建，为免重复上传未开始：");
    const bool created =
        execute(db, "BEGIN") &&
        execute(db, "CREATE TABLE journal(name TEXT PRIMARY KEY, value TEXT NOT NULL)") &&
        execute(
            db,
            "CREATE TABLE entries(key TEXT PRIMARY KEY, digest TEXT NOT NULL, row_number INTEGER NOT NULL,"
            " title TEXT NOT NULL, outer_id TEXT NOT NULL, state TEXT NOT NULL, num_iid TEXT NOT NULL,"
            " attempts INTEGER NOT NULL, pictures TEXT NOT NULL, main_attached TEXT NOT NULL,"
            " prop_attached TEXT NOT NULL, failure TEXT NOT NULL, shape TEXT NOT NULL DEFAULT '')"
            " WITHOUT ROWID") &&
        execute(db, kCategoriesTable);
    if (!created) {
        execute(db, "ROLLBACK");
        return fail("上传记录无法创建，为免重复上传未开始：");
    }
    JournalStatement insert(db, "INSERT INTO journal(name, value) VALUES (?1, ?2)");
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"format", kFormat},
                                      {"version", kVersion},
                                      {"package", utf8Of(package)}}) {
        insert.bind(1, name);
        insert.bind(2, value);
        if (insert.step() != SQLITE_DONE) {
            execute(db, "ROLLBACK");
            return fail("上传记录无法创建，为免重复上传未开始：");
        }
        insert.reset();
    }
    if (!execute(db, "COMMIT")) {
        execute(db, "ROLLBACK");
        return fail("上传记录无法创建，为免重复上传未开始：");
    }
    return true;
}

bool UploadJournal::readEntries() {
    const std::string unreadable = "上传记录无法读取，为免重复上传未开始：";
    std::map<std::string, std::string> meta;
    {
        JournalStatement select(db, "SELECT name, value FROM journal");
        if (!select.valid()) return fail(unreadable);
        int step = 0;
        while ((step = select.step()) == SQLITE_ROW) meta[select.text(0)] = select.text(1);
        if (step != SQLITE_DONE) return fail(unreadable);
    }
    const bool upgrade = meta["format"] == kFormat && meta["version"] == kUpgradableVersion;
    if (meta["format"] != kFormat || (meta["version"] != kVersion && !upgrade)) {
        lastProblem = "上传记录的格式不是本程序所写的，为免重复上传未开始：" + pathText;
        return false;
    }
    if (gbkOf(meta["package"]) != package) {
        lastProblem =
            "上传记录属于另一个数据包（" + gbkOf(meta["package"]) + "），为免重复上传未开始：" + pathText;
        return false;
    }
    if (upgrade) {
        const bool upgraded =
            execute(db, "BEGIN") &&
            execute(db, "ALTER TABLE entries ADD COLUMN shape TEXT NOT NULL DEFAULT ''") &&
            execute(db, kCategoriesTable) &&
            execute(db, (std::string("UPDATE journal SET value = '") + kVersion + "' WHERE name = 'version'")
                            .c_str()) &&
            execute(db, "COMMIT");
        if (!upgraded) {
            execute(db, "ROLLBACK");
            return fail("上传记录无法写入：");
        }
    }
    JournalStatement select(
        db,
        "SELECT key, digest, row_number, title, outer_id, state, num_iid, attempts, pictures,"
        " main_attached, prop_attached, failure, shape FROM entries ORDER BY row_number, key");
    if (!select.valid()) return fail(unreadable);
    int step = 0;
    while ((step = select.step()) == SQLITE_ROW) {
        JournalEntry e;
        e.key = gbkOf(select.text(0));
        e.digest = select.text(1);
        const bool numbers = select.type(2) == SQLITE_INTEGER && select.type(7) == SQLITE_INTEGER &&
                             toInt(select.text(2), e.rowNumber) && toInt(select.text(7), e.attempts);
        e.title = gbkOf(select.text(3));
        e.outerId = gbkOf(select.text(4));
        e.numIid = select.text(6);
        e.failure = gbkOf(select.text(11));
        e.shape = select.text(12);
        const bool known = numbers && stateFromName(select.text(5), e.state) && itemIdFits(e) &&
                           readListColumns(select.text(8), select.text(9), select.text(10), e);
        if (!known) {
            lastProblem = "上传记录中有本程序不认识的内容，为免重复上传未开始：" + pathText;
            return false;
        }
        entries.push_back(std::move(e));
    }
    if (step != SQLITE_DONE) return fail(unreadable);
    if (!execute(db, "PRAGMA journal_mode=WAL") || !execute(db, "PRAGMA synchronous=FULL"))
        return fail(unreadable);
    return true;
}

bool UploadJournal::convertLegacy(const std::string& legacyPath) {
    std::string bytes;
    const std::string refused = "旧版上传记录无法读取，为免重复上传未开始：" + legacyPath;
    if (!readFileWhole(nativePath(legacyPath), bytes)) {
        lastProblem = refused;
        return false;
    }
    const std::optional<JsonValue> json = parseJson(bytes);
    if (!json || !(*json)["rows"].isArray() || (*json)["journal"].text() != "kopirel upload") {
        lastProblem = refused;
        return false;
    }
    std::vector<JournalEntry> converted;
    for (const JsonValue& row : (*json)["rows"].items()) {
        JournalEntry e;
        e.digest = row["hash"].text();
        // Known by its content digest until attach finds the row it belongs to.
        e.key = std::string(kLegacyKeyPrefix) + e.digest + "#" + std::to_string(converted.size());
        toInt(row["row"].text(), e.rowNumber);
        e.title = gbkOf(row["title"].text());
        e.outerId = gbkOf(row["outerId"].text());
        e.numIid = row["numIid"].text();
        e.failure = gbkOf(row["failure"].text());
        const bool known = stateFromName(row["state"].text(), e.state) && itemIdFits(e) &&
                           readLists(row["pictures"], row["mainAttached"], row["propAttached"], e);
        if (!known) {
            lastProblem = "旧版上传记录中有本程序不认识的内容，为免重复上传未开始：" + legacyPath;
            return false;
        }
        converted.push_back(std::move(e));
    }
    if (!execute(db, "BEGIN")) return fail("上传记录无法写入：");
    for (const JournalEntry& e : converted) {
        if (!writeEntry(e)) {
            const std::string kept = lastProblem;
            execute(db, "ROLLBACK");
            lastProblem = kept;
            return false;
        }
    }
    if (!execute(db, "COMMIT")) {
        execute(db, "ROLLBACK");
        return fail("上传记录无法写入：");
    }
    entries = std::move(converted);
    return true;
}

bool UploadJournal::writeEntry(const JournalEntry& e) {
    // Prepared once: every step of the run writes its entry through it.
    if (!upsert) {
        upsert = std::make_unique<JournalStatement>(
            db,
            "INSERT OR REPLACE INTO entries(key, digest, row_number, title, outer_id, state, num_iid,"
            " attempts, pictures, main_attached, prop_attached, failure, shape)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
    }
    if (!upsert->valid()) return fail("上传记录无法写入：");
    upsert->reset();
    upsert->bind(1, utf8Of(e.key));
    upsert->bind(2, e.digest);
    upsert->bind(3, e.rowNumber);
    upsert->bind(4, utf8Of(e.title));
    upsert->bind(5, utf8Of(e.outerId));
    upsert->bind(6, stateName(e.state));
    upsert->bind(7, e.numIid);
    upsert->bind(8, e.attempts);
    upsert->bind(9, picturesText(e));
    upsert->bind(10, mainAttachedText(e));
    upsert->bind(11, propAttachedText(e));
    upsert->bind(12, utf8Of(e.failure));
    upsert->bind(13, e.shape);
    const bool written = upsert->step() == SQLITE_DONE;
    upsert->reset();  // lets go of the statement's read of the database
    return written || fail("上传记录无法写入：");
}

bool UploadJournal::attach(const std::vector<UploadRow>& rows, std::vector<std::size_t>& indexes,
                           std::vector<bool>* changed) {
    std::lock_guard lock(mutex);
    const std::vector<std::string> keys = rowKeys(rows);
    indexes.assign(rows.size(), 0);
    if (changed) changed->assign(rows.size(), false);
    std::map<std::string, std::size_t> byKey;
    for (std::size_t e = 0; e < entries.size(); ++e) byKey.emplace(entries[e].key, e);

    // Entries converted from the JSON journal carry no key: they belong to the row of the same
    // content, else to the row of the same (unique) outer id.
    std::multimap<std::string, std::size_t> legacyByDigest;
    std::map<std::string, std::size_t> legacyByOuter;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        if (!entries[e].key.starts_with(kLegacyKeyPrefix)) continue;
        legacyByDigest.emplace(entries[e].digest, e);
        if (!entries[e].outerId.empty()) legacyByOuter.emplace(entries[e].outerId, e);
    }
    std::set<std::size_t> legacyUsed;
    auto takeLegacy = [&](std::size_t r) -> std::optional<std::size_t> {
        auto [first, last] = legacyByDigest.equal_range(rows[r].contentHash);
        for (auto it = first; it != last; ++it) {
            if (legacyUsed.insert(it->second).second) return it->second;
        }
        if (keys[r].starts_with("outer:")) {
            const auto it = legacyByOuter.find(rows[r].outerId);
            if (it != legacyByOuter.end() && legacyUsed.insert(it->second).second) return it->second;
        }
        return std::nullopt;
    };

    if (!execute(db, "BEGIN")) return fail("上传记录无法写入：");
    const std::vector<JournalEntry> before = entries;
    auto rollBack = [&] {
        const std::string kept = lastProblem;
        execute(db, "ROLLBACK");
        entries = before;
        lastProblem = kept;
        return false;
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const UploadRow& row = rows[r];
        std::size_t index = 0;
        if (const auto it = byKey.find(keys[r]); it != byKey.end()) {
            index = it->second;
        } else if (const auto legacy = takeLegacy(r)) {
            index = *legacy;
            JournalStatement remove(db, "DELETE FROM entries WHERE key = ?1");
            remove.bind(1, utf8Of(entries[index].key));
            if (remove.step() != SQLITE_DONE) {
                fail("上传记录无法写入：");
                return rollBack();
            }
            entries[index].key = keys[r];
            // The JSON journal's items took the first main picture as their image.
            JournalEntry& legacyEntry = entries[index];
            if (legacyEntry.state >= JournalState::Added && !row.mainPictures.empty() &&
                std::ranges::find(legacyEntry.mainAttached, row.mainPictures.front().position) ==
                    legacyEntry.mainAttached.end())
                legacyEntry.mainAttached.push_back(row.mainPictures.front().position);
        } else {
            JournalEntry fresh;
            fresh.key = keys[r];
            fresh.digest = row.contentHash;
            fresh.shape = row.shapeHash;
            entries.push_back(std::move(fresh));
            index = entries.size() - 1;
        }
        JournalEntry& e = entries[index];
        const bool workedOn = e.state != JournalState::New;
        if (changed) (*changed)[r] = workedOn && e.digest != row.contentHash;
        if (!workedOn) {
            e.digest = row.contentHash;
            e.shape = row.shapeHash;
        }
        e.rowNumber = row.rowNumber;
        e.title = row.title;
        if (!workedOn) e.outerId = row.outerId;
        if (!writeEntry(e)) return rollBack();
        indexes[r] = index;
    }
    if (!execute(db, "COMMIT")) {
        fail("上传记录无法写入：");
        return rollBack();
    }
    return true;
}

JournalEntry UploadJournal::entry(std::size_t index) const {
    std::lock_guard lock(mutex);
    return entries.at(index);
}

bool UploadJournal::update(std::size_t index, const std::function<void(JournalEntry&)>& change) {
    std::lock_guard lock(mutex);
    JournalEntry changedEntry = entries.at(index);
    change(changedEntry);
    if (!db || !writeEntry(changedEntry)) {
        if (!db) lastProblem = "上传记录无法写入：" + pathText;
        return false;
    }
    entries[index] = std::move(changedEntry);
    return true;
}

bool UploadJournal::keepRuleDocument(const std::string& cid, const std::string& market,
                                     const std::string& document, const std::string& fetched) {
    std::lock_guard lock(mutex);
    if (!db) {
        lastProblem = "上传记录无法写入：" + pathText;
        return false;
    }
    JournalStatement insert(
        db, "INSERT OR REPLACE INTO categories(cid, market, document, fetched) VALUES (?1, ?2, ?3, ?4)");
    insert.bind(1, cid);
    insert.bind(2, market);
    insert.bind(3, document);
    insert.bind(4, fetched);
    return insert.step() == SQLITE_DONE || fail("上传记录无法写入：");
}

std::optional<std::string> UploadJournal::keptRuleDocument(const std::string& cid) const {
    std::lock_guard lock(mutex);
    if (!db) return std::nullopt;
    JournalStatement select(db, "SELECT document FROM categories WHERE cid = ?1");
    select.bind(1, cid);
    if (select.step() != SQLITE_ROW) return std::nullopt;
    return select.text(0);
}

}  // namespace kopirel
