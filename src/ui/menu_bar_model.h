#pragma once
// The drawn menu bar's logic without a screen: item geometry, hover, press and the single
// selection. The widget feeds it mouse positions and repaints exactly the items it names; tests
// drive it with tables of mouse sequences.

#include <string>
#include <vector>

namespace kopirel {

struct BarRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const BarRect&) const = default;
};

enum class BarItemLook { Normal, Hovered, Selected, Pressed };

class MenuBarModel {
public:
    static constexpr int kGap = 5;  // pixels before each item

    MenuBarModel(int width, int height) : itemWidth(width), itemHeight(height) {}

    // Appends an item and returns its number (from 1). The first item is selected at once: the bar
    // always has exactly one selected item.
    int addItem();
    // A separator line after column `column`.
    void addSeparator(int column) { separatorColumns.push_back(column); }

    int itemCount() const { return itemTotal; }
    const std::vector<int>& separators() const { return separatorColumns; }
    int width() const { return itemWidth; }
    int height() const { return itemHeight; }

    // Item n spans x from (n - 1) * width + n * kGap, `width` wide, from y 0, `height` high.
    BarRect itemRect(int item) const;
    // The separator after column c: a line at x = c * width + c * kGap + 2 from y 4 to the bottom.
    int separatorX(int column) const;
    // The item whose horizontal extent strictly contains x; 0 for none (gaps, beyond the last item).
    int itemAt(int x) const;

    int hovered() const { return hoveredItem; }
    int pressed() const { return pressedItem; }
    int selected() const { return selectedItem; }
    BarItemLook look(int item) const;

    // Each returns the items whose look changed (to be redrawn), in ascending order.
    std::vector<int> mouseMove(int x);
    std::vector<int> mouseLeave();
    std::vector<int> mousePress(int x);
    struct Release {
        std::vector<int> redraw;
        int clicked = 0;  // the item whose command runs; 0 when none (a second click on the selection)
    };
    Release mouseRelease(int x);
    // Selects `item` (the page on screen was chosen another way); returns the items to redraw.
    std::vector<int> select(int item);

private:
    static void addOnce(std::vector<int>& items, int item);

    int itemWidth;
    int itemHeight;
    int itemTotal = 0;
    std::vector<int> separatorColumns;
    int hoveredItem = 0;
    int pressedItem = 0;
    int selectedItem = 0;
};

}  // namespace kopirel
