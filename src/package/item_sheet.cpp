/*
 * Writes the item list as a one-sheet workbook of text cells, headings first. The cells go into a
 * workbook under a temporary name, which is renamed to the target only after every write and the
 * close succeed, so a failure leaves an existing target as it was.
 */
#include "package/item_sheet.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <string>
#include <system_error>

#include "text/gbk.h"

namespace kopirel {

namespace {

// The workbook holds UTF-8; the list holds GBK.
lxw_error writeCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const std::string& gbk,
                    lxw_format* textFormat) {
    const std::string utf8 = gbkToUtf8(gbk);
    return worksheet_write_string(sheet, row, column, utf8.c_str(), textFormat);
}

}  // namespace

bool writeItemSheet(const std::filesystem::path& target, const std::vector<ItemRow>& rows) {
    std::filesystem::path temporary = target;
    // Staying in the target's folder keeps the rename within one file system; the process id
    // separates concurrent processes.
    temporary += ".tmp" + std::to_string(::getpid());

    lxw_workbook* book = workbook_new(temporary.c_str());
    if (book == nullptr) return false;
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* textFormat = workbook_add_format(book);
    bool ok = sheet != nullptr && textFormat != nullptr;
    if (ok) {
        format_set_num_format(textFormat, "@");
        // These pass through gbkToUtf8 too, so the compiled literals must be GBK bytes.
        const std::string header[] = {"宝贝名称", "宝贝价格", "宝贝地址"};
        for (lxw_col_t c = 0; c < 3 && ok; ++c) {
            ok = writeCell(sheet, 0, c, header[c], textFormat) == LXW_NO_ERROR;
        }
        // Row 0 holds the headings, so rows[0] lands in sheet row 1.
        lxw_row_t r = 1;
        for (const ItemRow& row : rows) {
            if (!ok) break;
            ok = writeCell(sheet, r, 0, row.title, textFormat) == LXW_NO_ERROR &&
                 writeCell(sheet, r, 1, row.price, textFormat) == LXW_NO_ERROR &&
                 writeCell(sheet, r, 2, row.address, textFormat) == LXW_NO_ERROR;
            ++r;
        }
    }
    // Closing writes the file and frees the workbook in every case.
    ok = workbook_close(book) == LXW_NO_ERROR && ok;
    std::error_code ec;
    if (ok) std::filesystem::rename(temporary, target, ec);
    if (!ok || ec) {
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace kopirel
