/*
 * Turns a connection mode into a value formula and a label separator, and leaves pairing, storing
 * and appending to the shared candidate list functions.
 */
#include "timing_network.hpp"

#include <string_view>

namespace rc {

void buildTimingCombinations(const TimingNetworkList& source, TimingCombinationMode mode,
                             TimingNetworkList& destination) {
  const bool byReciprocals =
      mode == TimingCombinationMode::kResistorParallel || mode == TimingCombinationMode::kCapacitorSeries;
  const bool parallel =
      mode == TimingCombinationMode::kResistorParallel || mode == TimingCombinationMode::kCapacitorParallel;
  const std::string_view separator = parallel ? "||" : "-";
  // `lower` means the lower index, not the smaller value: it comes first in the formula, whose
  // zero guard tests it alone, and last in the label.
  const auto combine = [&](const TimingNetwork& lower, const TimingNetwork& higher) {
    const float value =
        byReciprocals ? reciprocalSum(lower.value, higher.value) : plainSum(lower.value, higher.value);
    return TimingNetwork{value, joinLabels(higher.label, separator, lower.label)};
  };
  buildCombinations(source, combine, destination);
}

// Four resistors gain 10 parallel networks, and those 14 then gain 105 in series, 119 in all.
void extendTimingList(TimingNetworkList& list, TimingCombinationMode mode, TimingNetworkList& scratchList) {
  buildTimingCombinations(list, mode, scratchList);
  append(list, scratchList);
}

}  // namespace rc
