/*
 * Holds the state shared during a run: the item list, the output paths, the run counters with the
 * package text, and the operation log. A run begins with reset; workers then take positions from
 * claimNextRow, add text through appendRowAndCountSuccess and sign off with markWorkerFinished.
 * closeAppends has to come before setFailureCountFromCounters, because a later success would not
 * lower the failure count. The list calls its observer after releasing its lock, while the log
 * calls its own with the lock held.
 */
#include "core/model.h"

#include <algorithm>

#include "text/date_time.h"
#include "text/gbk.h"

namespace kopirel {

// The texts are function statics, built once on first use, so the returned references stay valid
// after the call. None, or a value outside the enum, leaves the switch and gets the empty text.
const std::string& collectModeText(CollectMode mode) {
    static const std::string none;
    static const std::string single = "单品";
    static const std::string category = "列表";
    static const std::string store = "店铺";
    switch (mode) {
        case CollectMode::SingleItem:
            return single;
        case CollectMode::Category:
            return category;
        case CollectMode::Store:
            return store;
        case CollectMode::None:
            break;
    }
    return none;
}

// ---------------------------------------------------------------------------------------------

const std::string& ItemRow::field(ItemColumn column) const {
    switch (column) {
        case ItemColumn::Price:
            return price;
        case ItemColumn::Address:
            return address;
        case ItemColumn::ItemId:
            return itemId;
        case ItemColumn::Title:
            break;
    }
    return title;
}

std::string& ItemRow::field(ItemColumn column) {
    // Going through the const overload keeps the mapping from column to member in one place.
    return const_cast<std::string&>(static_cast<const ItemRow&>(*this).field(column));
}

std::size_t ItemList::append(ItemRow row) {
    std::size_t position;
    {
        std::unique_lock lock(mutex);
        items.push_back(std::move(row));
        // The push has just made the vector non-empty, so the unsigned subtraction cannot wrap.
        position = items.size() - 1;
    }
    notify({ItemListChange::Kind::Appended, position});
    return position;
}

std::size_t ItemList::append(std::string title, std::string price, std::string address, std::string itemId) {
    // The braces fill the members in declaration order. Reordering the strings in ItemRow would
    // swap columns here without a compile error.
    return append(ItemRow{std::move(title), std::move(price), std::move(address), std::move(itemId), false});
}

bool ItemList::setField(std::size_t position, ItemColumn column, std::string value) {
    {
        std::unique_lock lock(mutex);
        // Positions are unsigned, so this one test catches every bad value; an empty list refuses
        // even 0. Leaving here also skips the notification.
        if (position >= items.size()) return false;
        items[position].field(column) = std::move(value);
    }
    notify({ItemListChange::Kind::FieldChanged, position, column});
    return true;
}

std::string ItemList::field(std::size_t position, ItemColumn column) const {
    std::shared_lock lock(mutex);
    if (position >= items.size()) return {};
    return items[position].field(column);
}

std::optional<ItemRow> ItemList::row(std::size_t position) const {
    std::shared_lock lock(mutex);
    if (position >= items.size()) return std::nullopt;
    return items[position];
}

std::vector<ItemRow> ItemList::rows() const {
    std::shared_lock lock(mutex);
    return items;
}

bool ItemList::removeAt(std::size_t position) {
    {
        std::unique_lock lock(mutex);
        if (position >= items.size()) return false;
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(position));
    }
    // This is the position before the erase. The row now found there, if there is one, is the one
    // that followed the removed row.
    notify({ItemListChange::Kind::Removed, position});
    return true;
}

void ItemList::clear() {
    {
        std::unique_lock lock(mutex);
        items.clear();
    }
    // Sent for a list that was already empty too.
    notify({ItemListChange::Kind::Cleared});
}

std::optional<std::size_t> ItemList::findTitle(std::string_view title) const {
    std::shared_lock lock(mutex);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (equalsIgnoreAsciiCase(items[i].title, title)) return i;
    }
    return std::nullopt;
}

bool ItemList::containsItemId(std::string_view itemId) const {
    // Without this test, an empty search would find the rows that removeRowsWithoutId is there to
    // drop.
    if (itemId.empty()) return false;
    std::shared_lock lock(mutex);
    return std::any_of(items.begin(), items.end(), [&](const ItemRow& row) { return row.itemId == itemId; });
}

std::vector<std::size_t> ItemList::donePositions() const {
    std::shared_lock lock(mutex);
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].done) positions.push_back(i);
    }
    return positions;
}

bool ItemList::markDone(std::size_t position, bool done) {
    {
        std::unique_lock lock(mutex);
        if (position >= items.size()) return false;
        items[position].done = done;
    }
    // Must stay outside the block above, because notify takes the lock again.
    notify({ItemListChange::Kind::DoneChanged, position});
    return true;
}

std::size_t ItemList::count() const {
    std::shared_lock lock(mutex);
    return items.size();
}

std::optional<std::size_t> ItemList::currentRow() const {
    std::shared_lock lock(mutex);
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Several rows can be marked at once; with rows 2 and 5 marked this gives 2.
        if (items[i].done) return i;
    }
    return std::nullopt;
}

std::size_t ItemList::removeDoneRows() {
    return removeWhere([](const ItemRow& row) { return row.done; });
}

std::size_t ItemList::removeRowsWithoutId() {
    return removeWhere([](const ItemRow& row) { return row.itemId.empty(); });
}

// Removes from the bottom up, one row per step, and reports each removed position, so a view that
// follows the notifications removes the same rows.
std::size_t ItemList::removeWhere(const std::function<bool(const ItemRow&)>& matches) {
    std::size_t removed = 0;
    for (;;) {
        std::optional<std::size_t> last;
        {
            std::unique_lock lock(mutex);
            // The test happens before the decrement, so row 0 is still visited and an empty list
            // ends the loop at once.
            for (std::size_t i = items.size(); i-- > 0;) {
                // The predicate runs under the exclusive lock, so it must look only at the row it
                // gets and not call the list.
                if (matches(items[i])) {
                    items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
                    last = i;
                    break;
                }
            }
        }
        // Only a full pass without a match ends the loop, so matching rows appended during a
        // notification are removed and counted as well.
        if (!last) return removed;
        ++removed;
        notify({ItemListChange::Kind::Removed, *last});
    }
}

void ItemList::setObserver(Observer newObserver) {
    std::unique_lock lock(mutex);
    observer = std::move(newObserver);
}

void ItemList::notify(const ItemListChange& change) const {
    Observer current;
    {
        std::shared_lock lock(mutex);
        // The copy keeps the function alive for the call below even if setObserver replaces it
        // meanwhile.
        current = observer;
    }
    if (current) current(change);
}

// ---------------------------------------------------------------------------------------------

const std::string& savePathHint() {
    static const std::string hint = "点‘更改’可设置数据包保存位置，如不设置，默认保存在桌面！";
    return hint;
}

const std::string& defaultPackageFolderName() {
    static const std::string name = "Zeltra生成数据包";
    return name;
}

std::string packageFolderFromPath(std::string_view packagePath) {
    const std::size_t slash = gbkFindLast(packagePath, "/");
    if (slash == kNotFound) return {};
    // The slash is kept, so a file name can be added directly: "/data/p.csv" gives "/data/" and
    // "/p.csv" gives "/".
    return std::string(packagePath.substr(0, slash + 1));
}

std::string packageNameFromPath(std::string_view packagePath) {
    const std::size_t slash = gbkFindLast(packagePath, "/");
    // Cutting off the folder first keeps its dots out of the search: "/a.b/list" gives "", while
    // "/a/list.v2.csv" gives "list.v2".
    const std::string_view fileName = slash == kNotFound ? packagePath : packagePath.substr(slash + 1);
    const std::size_t dot = gbkFindLast(fileName, ".");
    if (dot == kNotFound) return {};
    return std::string(fileName.substr(0, dot));
}

// ---------------------------------------------------------------------------------------------

void RunState::reset(int totalItems) {
    itemsFinished = 0;
    // claimNextRow and markWorkerFinished do not take this lock, so it does not hold them off.
    // Call reset before the workers start.
    std::lock_guard lock(runLock);
    total = totalItems;
    claimed = 0;
    finished = 0;
    successes = 0;
    failures = 0;
    body.clear();
    // Undoes closeAppends from the run before; otherwise the new run would refuse every row.
    appendsOpen = true;
}

int RunState::successCount() const {
    std::lock_guard lock(runLock);
    return successes;
}

int RunState::failureCount() const {
    std::lock_guard lock(runLock);
    return failures;
}

std::optional<std::size_t> RunState::claimNextRow() {
    // The atomic add gives each caller its own number, counted from 1. With a total of 3, the
    // first three calls return rows 0, 1 and 2; the fourth gets n = 4 and no row.
    const int n = claimed.fetch_add(1) + 1;
    if (n > total.load()) return std::nullopt;
    return static_cast<std::size_t>(n - 1);
}

bool RunState::markWorkerFinished() {
    // Testing for equality gives true to just one caller per run, the one that brings the count to
    // kWorkerCount, so closing work tied to it happens once.
    return finished.fetch_add(1) + 1 == kWorkerCount;
}

bool RunState::appendRowAndCountSuccess(std::string_view csvRow) {
    std::lock_guard lock(runLock);
    if (!appendsOpen) return false;
    // Text and count change under one lock, so the success count matches the rows accepted here.
    body.append(csvRow);
    ++successes;
    return true;
}

void RunState::closeAppends() {
    // Waits for a row that is being added. Once this returns, further rows are refused until the
    // next reset.
    std::lock_guard lock(runLock);
    appendsOpen = false;
}

bool RunState::appendsClosed() const {
    std::lock_guard lock(runLock);
    return !appendsOpen;
}

void RunState::setFailureCountFromCounters() {
    std::lock_guard lock(runLock);
    // Rows that were never claimed or never finished count as failures too: a total of 10 with 7
    // successes gives 3.
    failures = total.load() - successes;
}

std::string RunState::packageBody() const {
    std::lock_guard lock(runLock);
    return body;
}

void RunState::updatePackageBody(const std::function<void(std::string&)>& edit) {
    std::lock_guard lock(runLock);
    // The edit runs with the lock held, so no row can arrive halfway through; keep it short, as
    // workers adding rows wait for it.
    edit(body);
}

void RunState::setOutputPaths(std::string_view packagePath) {
    // Both parts are worked out before locking, then stored together.
    std::string newFolder = packageFolderFromPath(packagePath);
    std::string newName = packageNameFromPath(packagePath);
    std::lock_guard lock(pathLock);
    folder = std::move(newFolder);
    name = std::move(newName);
}

std::string RunState::packageFolder() const {
    std::lock_guard lock(pathLock);
    return folder;
}

std::string RunState::packageName() const {
    std::lock_guard lock(pathLock);
    return name;
}

void RunState::allowPackageOverwrite(std::string packagePath) {
    std::lock_guard lock(pathLock);
    overwriteAllowed = std::move(packagePath);
}

bool RunState::takePackageOverwrite(std::string_view packagePath) {
    std::lock_guard lock(pathLock);
    // The empty test is needed because an unset permission is itself an empty string and would
    // equal an empty path.
    const bool allowed = !packagePath.empty() && overwriteAllowed == packagePath;
    // The permission is used up by any call, even one for a different path, so it never covers a
    // second write.
    overwriteAllowed.clear();
    return allowed;
}

// ---------------------------------------------------------------------------------------------

OperationLog::OperationLog(Clock clock) : clock(clock ? std::move(clock) : Clock(nowDateTimeText)) {}

std::string OperationLog::append(std::string_view message) {
    std::string line = clock();
    // Nothing is put between time and message, so the message brings its own leading space.
    line.append(message);
    line.append("\r\n");
    appendLine(line);
    return line;
}

void OperationLog::appendLine(std::string_view line) {
    std::lock_guard lock(mutex);
    all.append(line);
    if (observer) observer(std::string(line));
}

std::string OperationLog::text() const {
    std::lock_guard lock(mutex);
    return all;
}

void OperationLog::setObserver(Observer newObserver) {
    // Waits for a running observer call, which holds the same mutex, so the old observer is no
    // longer running once it is replaced.
    std::lock_guard lock(mutex);
    observer = std::move(newObserver);
}

}  // namespace kopirel
