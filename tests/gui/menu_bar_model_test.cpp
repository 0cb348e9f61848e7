// The drawn menu bar's geometry, hover, press and single selection, driven without a screen.

#include "ui/menu_bar_model.h"

#include <gtest/gtest.h>

#include "ui/skin.h"

namespace kopirel {
namespace {

MenuBarModel sevenItems() {
    MenuBarModel bar(65, 58);
    for (int item = 1; item <= 7; ++item) bar.addItem();
    bar.addSeparator(5);
    return bar;
}

int centre(const MenuBarModel& bar, int item) {
    const BarRect r = bar.itemRect(item);
    return r.x + r.width / 2;
}

TEST(MenuBarModel, selectingFromOutsideMovesTheSelectionAndAClickOnTheOldItemRunsAgain) {
    MenuBarModel bar = sevenItems();
    bar.mousePress(centre(bar, 7));
    EXPECT_EQ(bar.mouseRelease(centre(bar, 7)).clicked, 7);
    EXPECT_EQ(bar.select(3), (std::vector<int>{3, 7}));
    EXPECT_EQ(bar.selected(), 3);
    EXPECT_TRUE(bar.select(3).empty());
    EXPECT_TRUE(bar.select(0).empty());
    EXPECT_TRUE(bar.select(8).empty());
    bar.mousePress(centre(bar, 7));
    EXPECT_EQ(bar.mouseRelease(centre(bar, 7)).clicked, 7);
}

TEST(MenuBarModel, geometryLeavesFivePixelsBeforeEachItem) {
    const MenuBarModel bar = sevenItems();
    EXPECT_EQ(bar.itemRect(1), (BarRect{5, 0, 65, 58}));
    EXPECT_EQ(bar.itemRect(2), (BarRect{75, 0, 65, 58}));
    EXPECT_EQ(bar.itemRect(7), (BarRect{425, 0, 65, 58}));
    EXPECT_EQ(bar.separatorX(5), 5 * 65 + 5 * 5 + 2);
    // A point belongs to an item only strictly inside its horizontal extent.
    const struct {
        int x;
        int item;
    } cases[] = {{5, 0}, {6, 1}, {69, 1}, {70, 0}, {72, 0}, {75, 0}, {76, 2}, {489, 7}, {490, 0}, {700, 0}};
    for (const auto& c : cases) EXPECT_EQ(bar.itemAt(c.x), c.item) << "x " << c.x;
}

TEST(MenuBarModel, firstItemStartsSelectedAndASecondClickOnTheSelectionCallsNothing) {
    MenuBarModel bar = sevenItems();
    EXPECT_EQ(bar.selected(), 1);
    EXPECT_EQ(bar.look(1), BarItemLook::Selected);

    struct Step {
        int item;
        int clicked;  // the command that runs, 0 for none
        int selectedAfter;
    };
    // Clicking the start item at start calls nothing; after the exit was clicked (and the exit
    // cancelled elsewhere) it stays selected and clicking it again calls nothing until another
    // item was clicked.
    const Step steps[] = {{1, 0, 1}, {3, 3, 3}, {3, 0, 3}, {7, 7, 7},
                          {7, 0, 7}, {2, 2, 2}, {7, 7, 7}, {1, 1, 1}};
    for (const Step& s : steps) {
        bar.mousePress(centre(bar, s.item));
        const auto release = bar.mouseRelease(centre(bar, s.item));
        EXPECT_EQ(release.clicked, s.clicked) << "item " << s.item;
        EXPECT_EQ(bar.selected(), s.selectedAfter);
    }
}

TEST(MenuBarModel, hoverAndPressRedrawOnlyTheItemsThatChange) {
    MenuBarModel bar = sevenItems();
    EXPECT_EQ(bar.mouseMove(centre(bar, 2)), (std::vector<int>{2}));
    EXPECT_EQ(bar.look(2), BarItemLook::Hovered);
    EXPECT_EQ(bar.mouseMove(centre(bar, 2) + 3), (std::vector<int>{}));  // same item: nothing
    EXPECT_EQ(bar.mouseMove(centre(bar, 3)), (std::vector<int>{2, 3}));  // only the two items
    EXPECT_EQ(bar.look(2), BarItemLook::Normal);
    // The selected item keeps its selected look under the pointer.
    EXPECT_EQ(bar.mouseMove(centre(bar, 1)), (std::vector<int>{1, 3}));
    EXPECT_EQ(bar.look(1), BarItemLook::Selected);
    // Beyond the last item the hover ends.
    bar.mouseMove(centre(bar, 7));
    EXPECT_EQ(bar.mouseMove(600), (std::vector<int>{7}));
    EXPECT_EQ(bar.hovered(), 0);

    EXPECT_EQ(bar.mousePress(centre(bar, 4)), (std::vector<int>{4}));
    EXPECT_EQ(bar.look(4), BarItemLook::Pressed);
    // Leaving the bar removes the hover and the press.
    EXPECT_EQ(bar.mouseLeave(), (std::vector<int>{4}));
    EXPECT_EQ(bar.look(4), BarItemLook::Normal);
    EXPECT_EQ(bar.selected(), 1);

    // A release outside every item selects nothing.
    bar.mousePress(centre(bar, 5));
    EXPECT_EQ(bar.mouseRelease(600).clicked, 0);
    EXPECT_EQ(bar.selected(), 1);
}

TEST(Skin, adjustmentTurnsTheHueAndScalesSaturationAndBrightness) {
    const QColor blue = QColor::fromHsv(200, 200, 200);
    EXPECT_EQ(adjustColour(blue, {}), blue);
    const QColor turned = adjustColour(blue, kStartUpSkinAdjustment);
    EXPECT_EQ(turned.hsvHue(), 20);
    EXPECT_EQ(turned.hsvSaturation(), 200 - 200 * 14 / 100);
    EXPECT_EQ(turned.value(), 200 + 55 * 10 / 100);
    EXPECT_EQ(adjustColour(blue, {0, 0, -100}).value(), 0);
    EXPECT_EQ(adjustColour(QColor(128, 128, 128), {120, 50, 0}).hsvHue(), -1);  // grey stays grey
}

}  // namespace
}  // namespace kopirel
