#pragma once
// Inside the item-schema module: the plain decimal numbers of rule bounds and values
// ("-12", "0.50", "100000000.00"), compared exactly rather than through floating point.

#include <cstddef>
#include <optional>
#include <string_view>

namespace kopirel::schema_detail {

// An optional sign, digits, optionally "." and digits; at least one digit; nothing else.
bool isDecimalText(std::string_view text);
// An optional "-" or "+" and digits only.
bool isIntegerText(std::string_view text);
// <0, 0 or >0 as a is below, equal to or above b; nullopt when either is no decimal.
std::optional<int> compareDecimalText(std::string_view a, std::string_view b);
// The digits after the point ("1.50" -> 2, "3" -> 0); nullopt for no decimal.
std::optional<std::size_t> decimalDigits(std::string_view text);

}  // namespace kopirel::schema_detail
