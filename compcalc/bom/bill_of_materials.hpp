// A bill of materials as EDA tools export it, read for the values already on the board.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compcalc/model/parts_set.hpp"

namespace compcalc {

// The values a bill of materials puts on the board, and why it left rows out.
struct BillOfMaterials {
  PreferredValues values;
  // One message per resistor or capacitor row whose value was not taken, "FILE:LINE: ...; skipped".
  std::vector<std::string> skipped;
};

// readBillOfMaterials - the resistor and capacitor values of a CSV bill of materials, as EDA tools
// export it; nothing when the text has no heading row (a list of values, not a bill of materials).
//
// The text: an optional UTF-8 byte-order mark, any lines before the heading row (a legacy export's
// source, date and tool), then the heading and a row per part or per group of parts. Fields split
// at commas, semicolons or tabs (the first that makes a heading row); a field that begins with
// "..." is quoted as in RFC 4180, with "" for a quote and line ends inside.
// The heading names, in any case, order and punctuation ("Reference(s)", "${QUANTITY}"):
//   the references  Reference(s), Ref(s), RefDes, Designator(s); where none, Part beside a Value;
//   the value       Value; where none, Comment, then Part;
//   optional        Qty, Quantity or Qnty; DNP, DNF, DNI, Do not populate or Do not place.
// A row counts when its first reference is a resistor (R and a digit, "R1,R2" or "R1-R4" alike) or a
// capacitor (C and a digit) and it is populated: its DNP cell is empty, 0, no or false, its quantity
// is not 0, no field of it is DNP, DNF, DNI, do not populate (or place, or fit), not fitted or not
// populated, and its value has no word DNP, DNF or DNI ("10k DNP"). Its value is the value field
// up to a slash, by its first two words ("22 pF") or else its first ("4u7 X7R", "10k 1%",
// "100nF 50V"), in the tool's notation ("4k7", "4.7k", "100n", "10uF").
// An empty value is left out silently; one that is no value ("NTC 10k"), 0 ("0R", a jumper) or
// beyond the magnitudes compcalc computes with is left out with a message in `skipped`.
std::optional<BillOfMaterials> readBillOfMaterials(std::string_view text, std::string_view fileName);

}  // namespace compcalc
