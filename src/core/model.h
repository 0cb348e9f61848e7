#pragma once
// The in-memory model every layer shares: the item list, the collection mode, the credentials,
// the state of a download run, the operation log and the output-path rules.
//
// Texts are GBK bytes. Chinese texts are handed out by functions defined in model.cpp (never as
// literals in this header), so code compiled with UTF-8 literals sees the same GBK bytes.

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kopirel {

// Worker threads per run; also the value of finishedWorkers that completes a run.
inline constexpr int kWorkerCount = 5;
// Most rows one run accepts (counted before the rows without id are removed).
inline constexpr int kMaxRowsPerRun = 1000;

// ---------------------------------------------------------------------------------------------
// Collection mode

enum class CollectMode { None, SingleItem, Category, Store };

// "" / "单品" / "列表" / "店铺" (GBK).
const std::string& collectModeText(CollectMode mode);

// ---------------------------------------------------------------------------------------------
// Item list

// Columns of the list view "超级列表框1", in order.
enum class ItemColumn { Title = 0, Price = 1, Address = 2, ItemId = 3 };

struct ItemRow {
    std::string title;
    std::string price;
    std::string address;
    std::string itemId;
    bool done = false;  // selected in the list view

    const std::string& field(ItemColumn column) const;
    std::string& field(ItemColumn column);
    bool operator==(const ItemRow&) const = default;
};

// What changed in an ItemList; the list view follows these notifications.
struct ItemListChange {
    enum class Kind { Appended, FieldChanged, DoneChanged, Removed, Cleared };
    Kind kind;
    std::size_t position = 0;               // unused for Cleared
    ItemColumn column = ItemColumn::Title;  // FieldChanged only
};

// The ordered list of collected items. Rows are addressed by their 0-based position.
// Every operation takes the list's own lock, so workers may read rows and the window thread may
// mark rows done at the same time. The change observer runs on the thread that made the change,
// after the lock has been released; it must not be replaced while other threads change the list.
class ItemList {
public:
    using Observer = std::function<void(const ItemListChange&)>;

    // Appends a row (its done mark is kept) and returns its position.
    std::size_t append(ItemRow row);
    std::size_t append(std::string title, std::string price, std::string address, std::string itemId);
    // False when the position does not exist.
    bool setField(std::size_t position, ItemColumn column, std::string value);
    // "" when the position does not exist.
    std::string field(std::size_t position, ItemColumn column) const;
    // A copy of the row; nullopt when the position does not exist.
    std::optional<ItemRow> row(std::size_t position) const;
    // A copy of all rows, in order.
    std::vector<ItemRow> rows() const;
    bool removeAt(std::size_t position);
    void clear();
    // First row, from the top, whose title equals `title` ignoring ASCII letter case.
    std::optional<std::size_t> findTitle(std::string_view title) const;
    // True when a row holds exactly this (non-empty) item id.
    bool containsItemId(std::string_view itemId) const;
    // Positions of all done (selected) rows, ascending.
    std::vector<std::size_t> donePositions() const;
    // Adds the row to the selection (other rows keep their state). False when it does not exist.
    bool markDone(std::size_t position, bool done = true);
    std::size_t count() const;
    // The uppermost done (selected) row, or none.
    std::optional<std::size_t> currentRow() const;
    // Removes every done row; returns how many were removed.
    std::size_t removeDoneRows();
    // Removes every row whose itemId is empty; returns how many were removed.
    std::size_t removeRowsWithoutId();

    void setObserver(Observer observer);

private:
    void notify(const ItemListChange& change) const;
    std::size_t removeWhere(const std::function<bool(const ItemRow&)>& matches);

    mutable std::shared_mutex mutex;
    std::vector<ItemRow> items;
    Observer observer;
};

// ---------------------------------------------------------------------------------------------
// Credentials of the open platform

struct AppCredential {
    std::string appKey;     // usually 8 characters
    std::string appSecret;  // usually 32 characters; never logged, shown or written anywhere
};

// Ordered, filled once at start-up and read-only afterwards.
class CredentialList {
public:
    CredentialList() = default;
    explicit CredentialList(std::vector<AppCredential> entries) : entries(std::move(entries)) {}
    std::size_t count() const { return entries.size(); }
    // The entry at a 1-based position (the workers' rotation counts from 1).
    // Precondition: 1 <= position <= count().
    const AppCredential& at(std::size_t oneBasedPosition) const { return entries.at(oneBasedPosition - 1); }
    void add(AppCredential credential) { entries.push_back(std::move(credential)); }

private:
    std::vector<AppCredential> entries;
};

// ---------------------------------------------------------------------------------------------
// Output paths. packagePath is the text of the save-path box "编辑框3"; "/" separates folders.

// "点‘更改’可设置数据包保存位置，如不设置，默认保存在桌面！": the save-path box shows this while no path is
// chosen.
const std::string& savePathHint();
// "Zeltra生成数据包": the default package folder directly under the desktop directory.
const std::string& defaultPackageFolderName();
// packagePath up to and including its last "/" ("" when it holds none).
std::string packageFolderFromPath(std::string_view packagePath);
// The file name after the last "/" without its last "." and what follows; "" when the file name
// holds no ".".
std::string packageNameFromPath(std::string_view packagePath);

// ---------------------------------------------------------------------------------------------
// Run state

// The shared state of one download run. The row counter and the finished-worker counter change
// only by atomic increments that return the new value; appending a CSV row and counting the
// success happen together under the run lock.
class RunState {
public:
    // Resets the counters and packageBody for a new run of `totalItems` rows and reopens appends.
    // The output paths are kept.
    void reset(int totalItems);

    int totalItems() const { return total.load(); }
    int claimedCount() const { return claimed.load(); }
    int finishedWorkers() const { return finished.load(); }
    int successCount() const;
    int failureCount() const;
    // Items a worker has finished with, whether they got a row or not (the windows' progress).
    int finishedItems() const { return itemsFinished.load(); }
    void countFinishedItem() { itemsFinished.fetch_add(1); }

    // Claims the next row: increments claimedCount and returns the 0-based position
    // (the claimed value - 1), or nullopt when the claimed value exceeds totalItems.
    std::optional<std::size_t> claimNextRow();
    // Increments finishedWorkers; true for exactly the worker that brings it to kWorkerCount.
    bool markWorkerFinished();

    // Appends one CSV row to packageBody and counts a success, as one step under the run lock.
    // False (nothing appended, nothing counted) once appends were closed by closeAppends().
    bool appendRowAndCountSuccess(std::string_view csvRow);
    // After this no append succeeds until the next reset; a stop that writes the package calls it
    // so that packageBody holds only whole rows and no row arrives after it was read.
    void closeAppends();
    bool appendsClosed() const;

    // failureCount := totalItems - successCount.
    void setFailureCountFromCounters();

    // A copy of packageBody.
    std::string packageBody() const;
    // Rewrites packageBody in place under the run lock (description-link processing).
    void updatePackageBody(const std::function<void(std::string&)>& edit);

    // packageFolder and packageName, derived together from a package path by the rules above.
    void setOutputPaths(std::string_view packagePath);
    std::string packageFolder() const;
    std::string packageName() const;

    // A package path the seller agreed to replace (the window's save dialog asks before it
    // returns a file that exists; the console's --overwrite). A run refuses a package file that
    // exists unless its path is this one; takePackageOverwrite uses the agreement up, so the next
    // run on that path asks again.
    void allowPackageOverwrite(std::string packagePath);
    bool takePackageOverwrite(std::string_view packagePath);

private:
    std::atomic<int> total{0};
    std::atomic<int> claimed{0};
    std::atomic<int> finished{0};
    std::atomic<int> itemsFinished{0};

    mutable std::mutex runLock;  // packageBody, successCount, failureCount, appendsOpen
    std::string body;
    int successes = 0;
    int failures = 0;
    bool appendsOpen = true;

    mutable std::mutex pathLock;
    std::string folder;
    std::string name;
    std::string overwriteAllowed;
};

// ---------------------------------------------------------------------------------------------
// Operation log

// The append-only log shown in "编辑框2". Appends from any thread; each line is added whole, so
// lines never interleave. The observer receives every new line, in order, while the log's lock is
// held: it must not call back into the log (the window implementation posts to the window thread).
class OperationLog {
public:
    using Clock = std::function<std::string()>;  // the date-time text of the moment
    using Observer = std::function<void(const std::string& line)>;

    // The clock defaults to nowDateTimeText(); tests pass a fixed one.
    explicit OperationLog(Clock clock = {});

    // Appends the date-time text + message + "\r\n" and returns the line.
    std::string append(std::string_view message);
    // Appends a line the caller built itself (date-time text and "\r\n" included).
    void appendLine(std::string_view line);
    // The whole log text.
    std::string text() const;

    void setObserver(Observer observer);

private:
    mutable std::mutex mutex;
    Clock clock;
    std::string all;
    Observer observer;
};

// ---------------------------------------------------------------------------------------------
// The model as a whole, owned by the composition root.

struct AppModel {
    ItemList items;
    CredentialList credentials;
    RunState run;
    OperationLog log;
    // Changed only by AppController::selectMode (window thread); read by the collection layer.
    std::atomic<CollectMode> collectMode{CollectMode::None};
};

}  // namespace kopirel
