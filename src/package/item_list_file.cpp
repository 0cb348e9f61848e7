#include "package/item_list_file.h"

#include "text/gbk.h"

namespace kopirel {

namespace {

constexpr std::string_view kSeparator = "||";
constexpr std::string_view kFullWidthBlank = "\xA1\xA1";

}  // namespace

std::string itemListFileText(const std::vector<ItemRow>& rows) {
    std::string text;
    for (const ItemRow& row : rows) {
        text += row.title;
        text += kSeparator;
        text += row.itemId;
        text += kSeparator;
        text += row.price;
        text += kSeparator;
        text += row.address;
        text += "\r\n";
    }
    std::size_t start = 0;
    while (true) {
        if (start < text.size() && text[start] == ' ') {
            start += 1;
        } else if (std::string_view(text).substr(start, 2) == kFullWidthBlank) {
            start += 2;
        } else {
            break;
        }
    }
    return text.substr(start);
}

std::vector<ItemRow> parseItemListFile(std::string_view bytes) {
    std::vector<ItemRow> rows;
    std::size_t lineStart = 0;
    while (lineStart < bytes.size()) {
        std::size_t lineEnd = bytes.find('\n', lineStart);
        const std::size_t next = lineEnd == std::string_view::npos ? bytes.size() : lineEnd + 1;
        if (lineEnd == std::string_view::npos) lineEnd = bytes.size();
        std::string_view line = bytes.substr(lineStart, lineEnd - lineStart);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lineStart = next;

        // The fields are looked at in place and the search stops at the sixth: a line of more
        // than four fields is skipped anyway, so a huge line costs no copies of its pieces.
        std::vector<std::string_view> fields;
        std::size_t fieldStart = 0;
        while (fields.size() < 6) {
            const std::size_t separator = gbkFind(line, kSeparator, fieldStart);
            if (separator == kNotFound) {
                fields.push_back(line.substr(fieldStart));
                break;
            }
            fields.push_back(line.substr(fieldStart, separator - fieldStart));
            fieldStart = separator + kSeparator.size();
        }
        // The empty stretch behind a separator at the very end of the line is no field.
        if (fields.size() > 1 && fields.back().empty()) fields.pop_back();
        if (fields.size() != 4) continue;
        ItemRow row;
        row.title = std::string(fields[0]);
        row.itemId = std::string(fields[1]);
        row.price = std::string(fields[2]);
        row.address = std::string(fields[3]);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace kopirel
