#pragma once
// The window's commands in one table: the drawn menu bar's items, the window menu "功能菜单" (which
// names two of them differently) and their pictures, in the order the bar shows them.

#include <array>
#include <optional>

#include "core/app_controller.h"
#include "core/display.h"
#include "ui/artwork.h"

namespace kopirel {

struct WindowCommandEntry {
    WindowCommand command;
    const char* barCaption;    // UTF-8
    const char* menuCaption;   // UTF-8
    Picture picture;           // its icon on the drawn menu bar
    std::optional<Page> page;  // the page it shows; none for "退出"
    CollectMode mode;          // on the collect page: the mode it chooses
};

const std::array<WindowCommandEntry, 7>& windowCommands();

// The drawn menu bar numbers its items from 1 in the table's order: the command of item n, none
// for 0 or a number past the last one.
std::optional<WindowCommand> barItemCommand(int item);
// The bar item of the command on screen: the page shown and, on the collect page, its mode; 0
// when no command shows that page.
int barItemShowing(Page page, CollectMode mode);

}  // namespace kopirel
