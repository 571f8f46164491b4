// The text fields of compcalc's CSV, written by RFC 4180 and safe to open in a spreadsheet.
#pragma once

#include <string>
#include <string_view>

namespace compcalc {

// csvText - `text` as one CSV field. A text that begins with =, +, -, @, a tab or a carriage
// return gets a single quote in front, so that a spreadsheet shows it instead of evaluating it as a
// formula; a field holding a comma, a double quote, CR or LF is put in double quotes, its own
// quotes doubled. Numbers are fields as they are and do not go through here.
std::string csvText(std::string_view text);

}  // namespace compcalc
