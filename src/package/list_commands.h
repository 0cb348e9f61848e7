#pragma once
// The user's commands on the item list: save it to a list file and load it back, delete the
// selected rows, clear it, copy a row's title or address, open a row's address in the web
// browser, show the list in a spreadsheet. All run on the window thread.

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "core/display.h"
#include "core/model.h"
#include "core/platform.h"

namespace kopirel {

class ListCommands {
public:
    ListCommands(ItemList& items, Display& display, Platform& platform);

    // Saves the list to a file the user chooses; nothing happens with an empty list. True when
    // the file was written.
    bool exportList();
    // Replaces the list with the rows of a file the user chooses. A file that cannot be read
    // leaves the list as it was and says so. `keep`, when given, is asked to store the new list
    // before success is announced; when it fails the old rows come back and the failure is shown.
    // True when the list was replaced (and kept).
    bool importList(const std::function<bool()>& keep = {});
    // The same with a file named beforehand (GBK path text; the console's arguments).
    bool exportListTo(std::string path);
    bool importListFrom(const std::string& path, const std::function<bool()>& keep = {});
    // "删除": deletes the rows at `positions` (the rows selected in the list view).
    void deleteRows(std::vector<std::size_t> positions);
    void clearList();
    // The list menu's commands on one row (the uppermost selected one); without one nothing happens.
    void copyTitle(std::optional<std::size_t> row);
    void copyAddress(std::optional<std::size_t> row);
    // Hands the row's address to the shell only when it is an http or https address.
    void openInBrowser(std::optional<std::size_t> row);
    // Writes temp.xlsx in the program's home and opens it.
    void openInSpreadsheet();

private:
    void showItemCount();

    ItemList& items;
    Display& display;
    Platform& platform;
};

}  // namespace kopirel
