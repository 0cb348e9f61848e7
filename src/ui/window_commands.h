#pragma once
// The window's commands in one table: the drawn menu bar's items, the window menu "功能菜单" (which
// names two of them differently) and their pictures, in the order the bar shows them.

#include <array>

#include "core/app_controller.h"

namespace kopirel {

struct WindowCommandEntry {
    WindowCommand command;
    const char* barCaption;   // UTF-8
    const char* menuCaption;  // UTF-8
    int picture;              // menuBarPicture's number
};

const std::array<WindowCommandEntry, 7>& windowCommands();

}  // namespace kopirel
