#pragma once
// The upload journal beside the package ("NAME.upload.db"): a SQLite database in WAL mode that
// records, per package row, the description pictures already in the seller's picture space with
// their addresses, whether the item was added (and its num_iid), the pictures attached to it, how
// many creating calls went out for it, and the last failure; and per category the rule document
// the upload published it with. Every step is one transaction,
// committed durably (synchronous=FULL) before the next call goes out: an upload that was stopped,
// killed, crashed or lost its power resumes at the first step not done and never adds an item
// twice.
//
// Rows are known by their content, never by their position: a row's key is "outer:" + its outer
// id where that id is unique in the package, else "item:" + a digest of the fields that make the
// item (title, category, properties and main pictures), with "#N" for the N-th row of the same
// digest. A second digest of every field tells whether a row changed since it went up.
//
// A journal that cannot be read, was written for another package or holds values this program
// does not know is refused by name and never written over. The JSON journal of earlier versions
// ("NAME.upload.json") is read once and converted; the old file stays where it is.
// All methods are safe to call from the upload's worker threads.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "upload/upload_package.h"

struct sqlite3;

namespace kopirel {

class JournalStatement;

enum class JournalState {
    New,     // the item was not added
    Adding,  // a call that adds the item went out and no answer was recorded: look it up first
    Added,   // the item exists in the shop (numIid)
    Done,    // every picture is attached too
};

struct JournalEntry {
    std::string key;      // the row's stable key (see above)
    std::string digest;   // the digest of every field of the row when it was last worked on
    int rowNumber = 0;    // where the row stood then (for the seller's reading only)
    std::string title;    // GBK, for the seller's reading
    std::string outerId;  // GBK, the key an interrupted add is looked up by
    JournalState state = JournalState::New;
    std::string numIid;
    int attempts = 0;  // calls that create the item that went out for it
    // Local reference ("file://..." as the description has it) -> the picture space's address.
    std::vector<std::pair<std::string, std::string>> pictures;
    std::vector<int> mainAttached;          // positions of main pictures after the first
    std::vector<std::string> propAttached;  // properties of the sale-property pictures
    std::string failure;                    // the last failure (GBK), "" after a success
    // The row's shapeHash when it was last worked on: equal to the row's now when an edit since
    // changed only prices and stock ("" in entries of journals that did not record it).
    std::string shape;

    std::string remotePicture(std::string_view reference) const;
};

// The journal's path text for a package path text: the path without ".csv" + ".upload.db".
std::string journalPathFor(std::string_view packagePath);
// The JSON journal earlier versions wrote: the path without ".csv" + ".upload.json".
std::string legacyJournalPathFor(std::string_view packagePath);
// The failure list written at the end of a run: "NAME.upload-failures.txt" (GBK).
std::string failureListPathFor(std::string_view packagePath);
// The lock that lets one upload of a package run at a time: "NAME.upload.lock".
std::string uploadLockPathFor(std::string_view packagePath);

// Whether `id` may be an item id of the platform: at most 20 digits ("" for none yet).
bool validItemId(std::string_view id);

// The keys of the package's rows, in row order (see above).
std::vector<std::string> rowKeys(const std::vector<UploadRow>& rows);

class UploadJournal {
public:
    // `packageName` is the package file's name; the journal records it and refuses to serve
    // another package.
    UploadJournal(std::string journalPath, std::string packageName);
    ~UploadJournal();
    UploadJournal(const UploadJournal&) = delete;
    UploadJournal& operator=(const UploadJournal&) = delete;

    // Opens the journal, creating it when neither it nor a JSON journal at `legacyPath` exists
    // (a JSON journal is converted into it). False with the reason (GBK) in problem() when it
    // cannot be opened, read or created.
    bool open(const std::string& legacyPath = {});
    // Gives each package row its entry (existing or new) and returns the entry index of each row,
    // in row order. Call once, after open and before the workers start. *changed, when given,
    // receives per row whether its entry was worked on (added or further) with other field
    // values than the row's now. False when the new entries could not be written (problem()).
    bool attach(const std::vector<UploadRow>& rows, std::vector<std::size_t>& indexes,
                std::vector<bool>* changed = nullptr);

    // A copy of an entry.
    JournalEntry entry(std::size_t index) const;
    // Changes an entry and commits it in one transaction; false when the commit failed (the
    // change is then not kept in memory either, and problem() says why). When it returns true
    // the change is on disk.
    bool update(std::size_t index, const std::function<void(JournalEntry&)>& change);

    // Keeps the rule document a category was published with this run (UTF-8 XML as the platform
    // gave it, `fetched` its GMT+8 time), replacing an earlier one; false when it cannot be written.
    bool keepRuleDocument(const std::string& cid, const std::string& market, const std::string& document,
                          const std::string& fetched);
    // The kept rule document of a category.
    std::optional<std::string> keptRuleDocument(const std::string& cid) const;

    const std::string& path() const { return pathText; }
    // Why the last open, attach or update failed (GBK, names the file); "" when none did.
    std::string problem() const;
    // Entries in the journal (for tests).
    std::size_t size() const;

private:
    bool fail(const std::string& what);
    bool holdsTables() const;
    bool createSchema();
    bool readEntries();
    bool convertLegacy(const std::string& legacyPath);
    bool writeEntry(const JournalEntry& entry);

    std::string pathText;
    std::string package;
    sqlite3* db = nullptr;
    std::unique_ptr<JournalStatement> upsert;  // the entry write, prepared once
    mutable std::mutex mutex;
    std::vector<JournalEntry> entries;
    std::string lastProblem;
};

}  // namespace kopirel
