/*
 * Grows a list of timing networks by the two-part networks made from its own entries.
 * extendTimingList has buildTimingCombinations fill the scratch list first and appends that list
 * afterwards, so a pass does not combine its own results. Both steps store through
 * storeTimingNetwork, which enforces the limit on entries.
 */
#include "arithmetic.hpp"
#include "program_messages.hpp"
#include "timing_network.hpp"

namespace rc {

namespace {

// The entry is written before the count is checked: the 201st goes to index 200, the count becomes
// 201 and the run stops, so a list keeps at most 200.
void storeTimingNetwork(TimingNetworkList& list, const TimingNetwork& network) {
  list.entries[static_cast<std::size_t>(list.count)] = network;
  if (++list.count > kTimingLastSlot) stopOnListOverflow();
}

bool combinesByReciprocals(TimingCombinationMode mode) {
  return mode == TimingCombinationMode::kResistorParallel || mode == TimingCombinationMode::kCapacitorSeries;
}

bool isParallel(TimingCombinationMode mode) {
  return mode == TimingCombinationMode::kResistorParallel ||
         mode == TimingCombinationMode::kCapacitorParallel;
}

}  // namespace

// `source` is taken by value, so clearing `destination` cannot erase the input even when both are
// the same list.
void buildTimingCombinations(TimingNetworkList source, TimingCombinationMode mode,
                             TimingNetworkList& destination) {
  destination.count = 0;
  for (TimingNetwork& slot : destination.entries) slot = TimingNetwork{};

  const std::string_view separator = isParallel(mode) ? "||" : "-";
  for (std::int16_t i = 0; i < source.count; ++i) {
    for (std::int16_t j = i; j < source.count; ++j) {
      const TimingNetwork& lower = source.entries[static_cast<std::size_t>(i)];
      const TimingNetwork& higher = source.entries[static_cast<std::size_t>(j)];
      const Extended vi = lower.value;
      const Extended vj = higher.value;
      TimingNetwork network;
      // Resistors of 22 and 33 kilohms in parallel give 1 / (1/33 + 1/22) = 13.2.
      if (combinesByReciprocals(mode)) {
        // Only the lower-index value guards the division.
        network.value = vi > 0 ? toSingle(1.0L / (1.0L / vj + 1.0L / vi)) : 0.0F;
      } else {
        network.value = toSingle(vj + vi);
      }
      network.label = joinLabels(higher.label, separator, lower.label);
      storeTimingNetwork(destination, network);
    }
  }
}

void appendTimingList(TimingNetworkList& target, const TimingNetworkList& extra) {
  for (std::int16_t k = 0; k < extra.count; ++k)
    storeTimingNetwork(target, extra.entries[static_cast<std::size_t>(k)]);
}

void extendTimingList(TimingNetworkList& list, TimingCombinationMode mode, TimingNetworkList& scratchList) {
  buildTimingCombinations(list, mode, scratchList);
  appendTimingList(list, scratchList);
}

}  // namespace rc
