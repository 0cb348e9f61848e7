#pragma once
// The spreadsheet of the item list: an .xlsx workbook with the header row "宝贝名称", "宝贝价格",
// "宝贝地址" and one row per item (title, price, address), every cell formatted as text so that
// ids, prices and addresses are never read as numbers or dates.

#include <filesystem>
#include <vector>

#include "core/model.h"

namespace kopirel {

// Writes the workbook whole to `target` (a temporary file beside it, then a rename). False when
// it could not be written.
bool writeItemSheet(const std::filesystem::path& target, const std::vector<ItemRow>& rows);

}  // namespace kopirel
