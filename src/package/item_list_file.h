#pragma once
// The item-list file: GBK text, one line per row, title "||" itemId "||" price "||" address
// "\r\n" (in that order, the last line included), no header line.

#include <string>
#include <string_view>
#include <vector>

#include "core/model.h"

namespace kopirel {

// The file text of `rows`. A field's CR, LF and "||" characters, and a "|" that ends a field before
// a separator, are written as blanks, so every row stays one line of four fields. Half-width and
// full-width blanks at the very start of the text (the leading blanks of the first title) are
// removed.
std::string itemListFileText(const std::vector<ItemRow>& rows);

// The rows of a list file, in file order. A line ends at a line feed, a carriage return before it
// is dropped. A line is split at every "||" (stepping over two-byte characters); nothing after a
// separator at the very end counts as a field, and a line that does not yield exactly four fields
// is skipped.
std::vector<ItemRow> parseItemListFile(std::string_view bytes);

}  // namespace kopirel
