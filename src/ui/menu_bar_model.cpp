/*
 * Keeps the state of a row of equally wide items and turns pointer positions into changes of that
 * state. Three item numbers hold it, for hover, press and selection, with 0 meaning none. The
 * mouse methods find the item through itemAt, update these numbers and return what needs
 * repainting; look then ranks the three to pick one appearance.
 */
#include "ui/menu_bar_model.h"

#include <algorithm>

namespace kopirel {

int MenuBarModel::addItem() {
    ++itemTotal;
    if (selectedItem == 0) selectedItem = 1;
    return itemCount();
}

// Items count from 1: with width 65, item 1 spans x 5 to 70 and item 2 spans 75 to 140.
BarRect MenuBarModel::itemRect(int item) const {
    return {(item - 1) * itemWidth + item * kGap, 0, itemWidth, itemHeight};
}

// With width 65, column 1 gives 65 + 5 + 2 = 72, inside the gap from 70 to 75.
int MenuBarModel::separatorX(int column) const {
    return column * itemWidth + column * kGap + 2;
}

int MenuBarModel::itemAt(int x) const {
    for (int n = 1; n <= itemCount(); ++n) {
        const BarRect r = itemRect(n);
        if (x > r.x && x < r.x + r.width) return n;
    }
    return 0;
}

BarItemLook MenuBarModel::look(int item) const {
    // The order ranks the states: a selected item under the pointer stays Selected, and shows
    // Pressed while held.
    if (item == pressedItem) return BarItemLook::Pressed;
    if (item == selectedItem) return BarItemLook::Selected;
    if (item == hoveredItem) return BarItemLook::Hovered;
    return BarItemLook::Normal;
}

void MenuBarModel::addOnce(std::vector<int>& items, int item) {
    if (item != 0 && std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
}

std::vector<int> MenuBarModel::mouseMove(int x) {
    const int under = itemAt(x);
    std::vector<int> redraw;
    if (under == hoveredItem) return redraw;
    addOnce(redraw, hoveredItem);
    addOnce(redraw, under);
    // A press follows the pointer only while it stays on its item.
    if (pressedItem != 0 && pressedItem != under) {
        addOnce(redraw, pressedItem);
        pressedItem = 0;
    }
    hoveredItem = under;
    std::sort(redraw.begin(), redraw.end());
    return redraw;
}

std::vector<int> MenuBarModel::mouseLeave() {
    std::vector<int> redraw;
    addOnce(redraw, hoveredItem);
    addOnce(redraw, pressedItem);
    hoveredItem = 0;
    pressedItem = 0;
    std::sort(redraw.begin(), redraw.end());
    return redraw;
}

std::vector<int> MenuBarModel::mousePress(int x) {
    mouseMove(x);
    if (hoveredItem == 0) return {};
    pressedItem = hoveredItem;
    return {pressedItem};
}

MenuBarModel::Release MenuBarModel::mouseRelease(int x) {
    Release release;
    const int under = itemAt(x);
    addOnce(release.redraw, pressedItem);
    pressedItem = 0;
    if (under == 0) {
        std::sort(release.redraw.begin(), release.redraw.end());
        return release;
    }
    const int previous = selectedItem;
    selectedItem = under;
    // With 1 selected and 3 pressed, a release on 3 collects 3, then 1, and skips the second 3;
    // sorted, that is {1, 3}.
    addOnce(release.redraw, previous);
    addOnce(release.redraw, under);
    if (previous != under) release.clicked = under;
    std::sort(release.redraw.begin(), release.redraw.end());
    return release;
}

std::vector<int> MenuBarModel::select(int item) {
    // Numbers outside the bar are ignored, and selecting the current item again leaves nothing to
    // redraw.
    if (item < 1 || item > itemTotal || item == selectedItem) return {};
    std::vector<int> redraw{selectedItem, item};
    if (selectedItem == 0) redraw.erase(redraw.begin());
    selectedItem = item;
    std::sort(redraw.begin(), redraw.end());
    return redraw;
}

}  // namespace kopirel
