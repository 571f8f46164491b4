// The ranked search for a voltage divider or an adjustable regulator's feedback divider.
#pragma once

#include <cstddef>
#include <optional>

#include "compcalc/model/network.hpp"
#include "compcalc/model/parts_set.hpp"
#include "compcalc/model/quantity.hpp"
#include "compcalc/search/result.hpp"

namespace compcalc {

enum class FeedbackCircuit { divider, regulator };

struct DividerRequest {
  FeedbackCircuit circuit = FeedbackCircuit::divider;
  double supply = 0;       // Vin of a divider, Vref of a regulator; 1 for a bare ratio
  double target = 0;       // Vout, or the ratio
  bool ratioOnly = false;  // --ratio: outputs are ratios, not volts
  double supplyTolerance = 0;
  double adjustCurrent = 0;          // a regulator's Iadj, amperes
  std::optional<double> load;        // ohms, across the lower network (dividers only)
  std::optional<double> powerMax;    // watts, every single part at nominal values
  std::optional<double> currentMax;  // amperes, at nominal values
  std::optional<ValueRange> total;   // ohms, upper + lower
  std::optional<double> accuracy;    // the window the worst case must stay inside
  PartsSet resistors;
  PreferredValues prefer;
};

// The result columns: upper, lower; vout, error, vout_min, vout_max, worst_error, current, power
// (the voltages as plain ratios when `ratioOnly`).
const ResultLayout& dividerLayout(bool ratioOnly);

// dividerResult - the full result of one pair, every limit ignored.
Result dividerResult(const DividerRequest& request, const NetworkList& networks, const Network& upper,
                     const Network& lower);

// How many of the pairs tried inside the accuracy each limit removed (a limit may also cut windows
// before any pair in them is tried).
struct LimitRemovals {
  long power = 0;
  long current = 0;
  long total = 0;
};

struct DividerFindings {
  Findings found;
  LimitRemovals removed;  // counted when found.results is empty
};

// searchDivider - the `top` best pairs by the ranking key, every passing pair when `top` is empty.
// Exact: each upper network takes the window of lower networks whose worst case can pass, found by
// binary search in the sorted values, so no pair that could rank is left out.
DividerFindings searchDivider(const DividerRequest& request, std::optional<std::size_t> top);

}  // namespace compcalc
