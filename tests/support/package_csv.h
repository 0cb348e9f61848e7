#pragma once
// A reader for the CSV package files the tests write, independent of the code that writes them:
// fields separated by ",", a field that starts with a double quote runs to the next double quote
// that is not doubled, every line ends in CR LF. Used to check that every row came out whole.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kopirel::test {

using CsvRow = std::vector<std::string>;

// The rows of `text`, or nullopt when it is not well formed (an unclosed quote, a quote followed
// by anything but ",", CR LF or another quote, a line not ending in CR LF).
inline std::optional<std::vector<CsvRow>> parsePackageCsv(std::string_view text) {
    std::vector<CsvRow> rows;
    CsvRow row;
    std::string field;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '"') {
            ++i;
            for (;;) {
                if (i >= text.size()) return std::nullopt;
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
            if (i < text.size() && text[i] != ',' && text[i] != '\r') return std::nullopt;
        }
        while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') field += text[i++];
        if (i >= text.size()) return std::nullopt;  // the last line must end in CR LF too
        if (text[i] == ',') {
            row.push_back(std::move(field));
            field.clear();
            ++i;
        } else if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
            i += 2;
        } else {
            return std::nullopt;  // a bare CR or LF
        }
    }
    return rows;
}

}  // namespace kopirel::test
