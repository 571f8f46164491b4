// How every report marks a search that its time limit cut short: a line under the request in the
// table and a record after the rows in CSV (JSON carries "time_limit_reached" always).
#pragma once

#include <fmt/format.h>

#include <string>

#include "compcalc/model/si_format.hpp"

namespace compcalc {

// cutSearchLine - the table's line for a search that the limit of `seconds` cut, `found` telling
// whether it had results by then.
inline std::string cutSearchLine(double seconds, bool found) {
  return fmt::format("  time limit of {} reached: {}\n", formatSi(seconds, Unit::second),
                     found ? "the best found by then, not proven the best" : "nothing found by then");
}

// The CSV's record after the rows of a cut search, set apart by an empty line.
inline constexpr const char* kCutSearchRecord = "\ntime_limit_reached,true\n";

}  // namespace compcalc
