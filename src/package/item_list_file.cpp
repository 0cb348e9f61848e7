#include "package/item_list_file.h"

#include "text/gbk.h"

namespace kopirel {

namespace {

constexpr std::string_view kSeparator = "||";
constexpr std::string_view kFullWidthBlank = "\xA1\xA1";

// A field as the file can hold it: CR and LF would end the line and "||" would split it, so each
// of their characters becomes a blank. A "|" at the end of a field is a blank too, since it would
// join the separator after it into "|||", which is read as the separator followed by a field that
// begins with "|".
std::string fieldForFile(std::string_view field, bool separatorFollows) {
    std::string out(field);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (isGbkLeadByte(c) && i + 1 < out.size()) {
            ++i;  // a two-byte character; its trail byte may be "|" and is no separator
        } else if (c == '\r' || c == '\n') {
            out[i] = ' ';
        } else if (c == '|' && i + 1 < out.size() && out[i + 1] == '|') {
            out[i] = ' ';
            out[i + 1] = ' ';
            ++i;
        }
    }
    if (separatorFollows && !out.empty() && out.back() == '|' && isGbkCharacterStart(out, out.size() - 1)) {
        out.back() = ' ';
    }
    return out;
}

}  // namespace

std::string itemListFileText(const std::vector<ItemRow>& rows) {
    std::string text;
    for (const ItemRow& row : rows) {
        text += fieldForFile(row.title, true);
        text += kSeparator;
        text += fieldForFile(row.itemId, true);
        text += kSeparator;
        text += fieldForFile(row.price, true);
        text += kSeparator;
        text += fieldForFile(row.address, false);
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
