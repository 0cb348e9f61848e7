#pragma once
// The upload journal beside the package ("NAME.upload.json"): per package row, the description
// pictures already in the seller's picture space with their addresses, whether the item was
// added (and its num_iid), the pictures attached to it, and the last failure. It is written
// whole (temporary file, then rename) after every step, so an upload that was stopped, killed or
// crashed resumes at the first step not done and never adds an item twice.
//
// Rows are recognised by a digest of their fields, so a package whose rows were moved or partly
// edited in a spreadsheet still finds its entries; a row whose content changed is recognised by
// its row number when no current row has the entry's digest. All methods are safe to call from
// the upload's worker threads.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "upload/upload_package.h"

namespace kopirel {

enum class JournalState {
    New,     // the item was not added
    Adding,  // item.add went out and no answer was recorded: look the item up before adding again
    Added,   // the item exists in the shop (numIid)
    Done,    // every picture is attached too
};

struct JournalEntry {
    int rowNumber = 0;
    std::string hash;
    std::string title;    // GBK, for the seller's reading
    std::string outerId;  // GBK, the key an interrupted add is looked up by
    JournalState state = JournalState::New;
    std::string numIid;
    // Local reference ("file://..." as the description has it) -> the picture space's address.
    std::vector<std::pair<std::string, std::string>> pictures;
    std::vector<int> mainAttached;          // positions of main pictures after the first
    std::vector<std::string> propAttached;  // properties of the sale-property pictures
    std::string failure;                    // the last failure (GBK), "" after a success

    std::string remotePicture(std::string_view reference) const;
};

// The journal's path text for a package path text: the path without ".csv" + ".upload.json".
std::string journalPathFor(std::string_view packagePath);
// The failure list written at the end of a run: "NAME.upload-failures.txt" (GBK).
std::string failureListPathFor(std::string_view packagePath);

class UploadJournal {
public:
    explicit UploadJournal(std::string journalPath);

    // Reads the journal file. A missing file is an empty journal; false when a file exists but
    // cannot be read as a journal (it is then never written over).
    bool load();
    // Gives each package row its entry (existing or new) and returns the entry index of each row,
    // in row order. Call once, after load and before the workers start.
    std::vector<std::size_t> attach(const std::vector<UploadRow>& rows);

    // A copy of an entry.
    JournalEntry entry(std::size_t index) const;
    // Changes an entry and writes the journal whole; false when the file could not be written
    // (the change is kept in memory either way). When it returns true the change is on disk.
    // The file is written outside the entries' lock, one write at a time: a worker that finds a
    // write already under way waits for it and then writes the latest state, which carries every
    // change made meanwhile, so the others waiting behind it need no write of their own.
    bool update(std::size_t index, const std::function<void(JournalEntry&)>& change);

    const std::string& path() const { return pathText; }
    // The journal's text as it would be written (for tests).
    std::string serialized() const;

private:
    std::string serializedLocked() const;
    void refreshRowText(std::size_t index);

    std::string pathText;
    mutable std::mutex mutex;
    std::vector<JournalEntry> entries;
    std::vector<std::string> rowTexts;  // each entry's JSON, remade when the entry changes
    std::uint64_t changes = 0;          // entry changes so far (under `mutex`)

    std::mutex writeMutex;      // one file write at a time
    std::uint64_t written = 0;  // the changes the last write held (under `writeMutex`)
    bool lastWriteOk = true;    // whether that write succeeded
};

}  // namespace kopirel
