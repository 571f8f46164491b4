// A bill of materials as EDA tools export it, read for the values already on the board.
#pragma once

#include <optional>
#include <string_view>

#include "compcalc/model/parts_set.hpp"

namespace compcalc {

// readBillOfMaterials - the resistor and capacitor values of a CSV bill of materials: a heading
// with a "Reference" and a "Value" column (any case, any order; other columns ignored), then a row
// per part or per group of parts ("R1,R2" quoted in one field). Rows whose first reference is a
// resistor (R and digits) or a capacitor (C and digits) give their value in the tool's notation
// ("4k7", "4.7k", "100n", "10uF", "22 pF"); what follows the value and its unit ("50V", "/16V")
// is a rating and ignored, and an empty value is skipped. Fields split at commas, or at semicolons when the
// heading has no comma;
// "..." quotes as in RFC 4180. Nothing when the text has no such heading (a list of values, not a
// bill of materials); a UsageError "--prefer: FILE:LINE: ..." for a value that is not one.
std::optional<PreferredValues> readBillOfMaterials(std::string_view text, std::string_view fileName);

}  // namespace compcalc
