/*
 * Carries out the user's commands on the shared item list, reporting through the display and
 * reaching the clipboard and shell through the platform. Export and import each come in two steps:
 * one method asks for a file, the other works on a given path and can be called directly. Commands
 * that replace, delete or clear rows finish by showing the new count. Commands on a single row do
 * nothing when no row is given.
 */
#include "package/list_commands.h"

#include <algorithm>
#include <string>

#include "core/program_home.h"
#include "package/item_list_file.h"
#include "package/item_sheet.h"
#include "text/gbk.h"
#include "text/native_path.h"

namespace kopirel {

namespace {

const char kListFileFilter[] = "宝贝列表文件(*.txt)|*.txt";
const char kListFileExtension[] = ".txt";
const char kInfoTitle[] = "信息：";

// The save dialog adds no extension: a file name without "." gets the list file's one.
std::string withDefaultExtension(std::string path) {
    const std::size_t slash = path.rfind(kPathSeparator);
    // Only the part after the last separator is searched, so a dot in a folder name doesn't count:
    // "list" inside folder "v1.2" becomes "list.txt", while "list.csv" stays as it is.
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (path.find('.', nameStart) == std::string::npos) path += kListFileExtension;
    return path;
}

bool isWebAddress(std::string_view address) {
    return startsWithIgnoreAsciiCase(address, "http://") || startsWithIgnoreAsciiCase(address, "https://");
}

}  // namespace

ListCommands::ListCommands(ItemList& items, Display& display, Platform& platform)
    : items(items), display(display), platform(platform) {}

void ListCommands::showItemCount() {
    display.showItemCount(items.count());
}

bool ListCommands::exportList() {
    if (items.count() == 0) return false;
    const std::string path = display.chooseFile(FileDialog::Save, kListFileFilter, kListFileExtension);
    if (path.empty()) return false;
    return exportListTo(path);
}

bool ListCommands::exportListTo(std::string path) {
    // Checked again because a caller with a ready path does not pass through exportList.
    if (items.count() == 0) return false;
    path = withDefaultExtension(std::move(path));
    if (!writeFileWhole(nativePath(path), itemListFileText(items.rows()))) {
        display.showMessage(kInfoTitle, "宝贝列表导出失败，无法写入所选文件！");
        return false;
    }
    display.showMessage(kInfoTitle, "宝贝列表已经成功导出！");
    return true;
}

bool ListCommands::importList(const std::function<bool()>& keep) {
    const std::string path = display.chooseFile(FileDialog::Open, kListFileFilter, kListFileExtension);
    if (path.empty()) return false;
    return importListFrom(path, keep);
}

bool ListCommands::importListFrom(const std::string& path, const std::function<bool()>& keep) {
    // Read first: a file that cannot be read must not cost the user the list they have.
    std::string bytes;
    if (!readFileWhole(nativePath(path), bytes)) {
        display.showMessage(kInfoTitle, "无法读取所选的宝贝列表文件，列表未改变！");
        return false;
    }
    // These rows are the only way back once the list is cleared, so they must be taken before
    // that.
    std::vector<ItemRow> before = items.rows();
    items.clear();
    for (ItemRow& row : parseItemListFile(bytes)) items.append(std::move(row));
    // `keep` runs after the new rows are in the list, so it can store them from there. An empty
    // `keep` counts as success.
    if (keep && !keep()) {
        items.clear();
        for (ItemRow& row : before) items.append(std::move(row));
        showItemCount();
        display.showMessage(kInfoTitle, "宝贝列表无法保存，导入未完成，列表未改变！");
        return false;
    }
    showItemCount();
    display.showMessage("温馨提示：", "已经成功导入宝贝列表！");
    return true;
}

void ListCommands::deleteRows(std::vector<std::size_t> positions) {
    // From the bottom up, so each position still names the row it named.
    std::sort(positions.begin(), positions.end());
    // A repeated position would delete a second row, the one that moved up into the gap. Positions
    // 4, 1, 4 become 1, 4, and row 4 goes before row 1.
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) items.removeAt(*it);
    showItemCount();
}

void ListCommands::clearList() {
    items.clear();
    showItemCount();
}

void ListCommands::copyTitle(std::optional<std::size_t> row) {
    if (!row) return;
    platform.setClipboardText(items.field(*row, ItemColumn::Title));
}

void ListCommands::copyAddress(std::optional<std::size_t> row) {
    if (!row) return;
    platform.setClipboardText(items.field(*row, ItemColumn::Address));
}

void ListCommands::openInBrowser(std::optional<std::size_t> row) {
    if (!row) return;
    const std::string address = items.field(*row, ItemColumn::Address);
    // An imported list can hold any text: only web addresses go to the shell.
    if (!isWebAddress(address) || !isShellOpenTarget(address)) {
        display.showMessage(kInfoTitle, "宝贝地址不是有效的网页地址，无法打开！");
        return;
    }
    platform.shellOpen(address);
}

void ListCommands::openInSpreadsheet() {
    const std::filesystem::path sheet = spreadsheetFilePath(platform.programHome());
    // Stopping here keeps an older workbook at the same path from being opened as the current
    // list.
    if (!writeItemSheet(sheet, items.rows())) return;
    platform.shellOpen(gbkPathText(sheet));
}

}  // namespace kopirel
