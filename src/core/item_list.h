#pragma once
// The ordered list of collected items that every layer shares.

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kopirel {

// Columns of the item list, in the order the collect page's list view shows them.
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
    Kind kind = Kind::Appended;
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

}  // namespace kopirel
