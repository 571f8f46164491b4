#include <new>

#include "arithmetic.hpp"
#include "divider_network.hpp"
#include "program_messages.hpp"
#include "run_stop.hpp"

namespace rc {

namespace {

// Stores `network` in the next free slot; a count beyond the last slot ends the run.
void storeDividerNetwork(DividerNetworkList& list, const DividerNetwork& network) {
  list.entries[static_cast<std::size_t>(list.count)] = network;
  if (++list.count > kDividerLastSlot) stopOnListOverflow();
}

}  // namespace

DividerNetworkList* allocateDividerList() {
  auto* list = new (std::nothrow) DividerNetworkList;
  if (list == nullptr) failureStop(kHeapFailure);
  return list;
}

void releaseDividerList(DividerNetworkList* list) {
  delete list;
}

void buildDividerCombinations(const DividerNetworkList& source, NetworkKind mode,
                              DividerNetworkList& destination) {
  // Step 1: clear every slot's value and label; stress and kind stay as they are.
  destination.count = 0;
  for (DividerNetwork& slot : destination.entries) {
    slot.valueOhms = 0;
    slot.label = Label{};
  }
  if (mode != NetworkKind::kParallel && mode != NetworkKind::kSeries) return;

  // Step 2: every pair j >= i; the entry with the higher index is named first.
  for (std::int16_t i = 0; i < source.count; ++i) {
    for (std::int16_t j = i; j < source.count; ++j) {
      const DividerNetwork& lower = source.entries[static_cast<std::size_t>(i)];
      const DividerNetwork& higher = source.entries[static_cast<std::size_t>(j)];
      const Extended ri = lower.valueOhms;
      const Extended rj = higher.valueOhms;
      DividerNetwork network;
      network.kind = mode;
      if (mode == NetworkKind::kParallel) {
        // Only the lower-index value guards the division.
        network.valueOhms = ri > 0 ? toSingle(1.0L / (1.0L / rj + 1.0L / ri)) : 0.0F;
        network.label = joinLabels(higher.label, "||", lower.label);
        // Both parallel resistors carry the same voltage: the smaller one dissipates most.
        network.stressOhms = rj < ri ? higher.valueOhms : lower.valueOhms;
      } else {
        network.valueOhms = toSingle(rj + ri);
        network.label = joinLabels(higher.label, "-", lower.label);
        // Both series resistors carry the same current: the larger one dissipates most.
        network.stressOhms = rj < ri ? lower.valueOhms : higher.valueOhms;
      }
      storeDividerNetwork(destination, network);
    }
  }
}

void appendDividerList(DividerNetworkList& destination, const DividerNetworkList& source) {
  for (std::int16_t k = 0; k < source.count; ++k)
    storeDividerNetwork(destination, source.entries[static_cast<std::size_t>(k)]);
}

}  // namespace rc
