#pragma once
// The user's commands on the item list: save it to a list file and load it back, delete the
// selected rows, clear it, copy a row's title or address, open a row's address in the web
// browser, show the list in a spreadsheet. All run on the window thread.

#include <functional>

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
    // Deletes the selected rows themselves (also the finished rows at the end of a run).
    void deleteSelected();
    void clearList();
    // The current row (the uppermost selected one); without one nothing happens.
    void copyTitle();
    void copyAddress();
    // Hands the current row's address to the shell only when it is an http or https address.
    void openInBrowser();
    // Writes temp.xlsx in the program's home and opens it.
    void openInSpreadsheet();

private:
    void showItemCount();

    ItemList& items;
    Display& display;
    Platform& platform;
};

}  // namespace kopirel
