/*
 * Keeps the item rows in a vector behind a shared mutex and tells one observer about each row
 * change. Changing calls go one way: lock exclusively, check the position if one was given, change
 * the vector, release the lock, then call notify. Reading calls lock shared and hand out copies or
 * positions, so no reference into the vector leaves the list. A removal moves the rows below it
 * up, so a stored position is good only until then.
 */
#include "core/item_list.h"

#include <algorithm>

#include "text/gbk.h"

namespace kopirel {

// Title shares the final return, so a value outside the enum also gets a valid reference.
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
    // The row itself is not const here, so writing through the result is allowed.
    return const_cast<std::string&>(static_cast<const ItemRow&>(*this).field(column));
}

std::size_t ItemList::append(ItemRow row) {
    std::size_t position;
    {
        std::unique_lock lock(mutex);
        items.push_back(std::move(row));
        // Read under the same lock as the push, so no other append comes in between: 3 rows before
        // give position 3.
        position = items.size() - 1;
    }
    // notify locks the same non-recursive mutex, so calling it inside the block above would make
    // the thread wait for itself.
    notify({ItemListChange::Kind::Appended, position});
    return position;
}

std::size_t ItemList::append(std::string title, std::string price, std::string address, std::string itemId) {
    return append(ItemRow{std::move(title), std::move(price), std::move(address), std::move(itemId), false});
}

bool ItemList::setField(std::size_t position, ItemColumn column, std::string value) {
    {
        std::unique_lock lock(mutex);
        if (position >= items.size()) return false;
        items[position].field(column) = std::move(value);
    }
    notify({ItemListChange::Kind::FieldChanged, position, column});
    return true;
}

std::string ItemList::field(std::size_t position, ItemColumn column) const {
    std::shared_lock lock(mutex);
    if (position >= items.size()) return {};
    // The copy is finished before the shared lock is released.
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
    notify({ItemListChange::Kind::Removed, position});
    return true;
}

void ItemList::clear() {
    {
        std::unique_lock lock(mutex);
        items.clear();
    }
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
    // Rows may have an empty id, and one of them would otherwise match an empty search.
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
    // Sent even when the mark already had this value; the change holds only the position, so the
    // observer reads the mark itself.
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
        // Each pass starts again at the bottom, since other threads may change rows while the lock
        // is free for notify. With rows 1 and 3 of 0 to 3 matching, the observer gets Removed 3,
        // then Removed 1.
        std::optional<std::size_t> last;
        {
            std::unique_lock lock(mutex);
            for (std::size_t i = items.size(); i-- > 0;) {
                if (matches(items[i])) {
                    items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
                    last = i;
                    break;
                }
            }
        }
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
    // Calling a copy with no lock held lets the observer use the list.
    Observer current;
    {
        std::shared_lock lock(mutex);
        current = observer;
    }
    if (current) current(change);
}

}  // namespace kopirel
