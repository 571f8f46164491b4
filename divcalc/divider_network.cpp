#include "divider_network.hpp"

#include <new>

#include "run_stop.hpp"

namespace rc {

OwnedDividerList allocateDividerList() {
  // The owner is made only after the check: the failure stop may leave this frame by a jump
  // (the fuzzer's), which must not pass over an object with a destructor.
  void* block = std::malloc(sizeof(DividerNetworkList));
  if (block == nullptr) failureStop(kHeapFailure);
  return OwnedDividerList(new (block) DividerNetworkList);
}

void buildDividerCombinations(const DividerNetworkList& source, NetworkKind kind,
                              DividerNetworkList& destination) {
  const auto combine = [kind](const DividerNetwork& lower, const DividerNetwork& higher) {
    DividerNetwork network;
    network.kind = kind;
    if (kind == NetworkKind::kParallel) {
      network.valueOhms = reciprocalSum(lower.valueOhms, higher.valueOhms);
      network.label = joinLabels(higher.label, "||", lower.label);
      // Both parallel resistors carry the same voltage: the smaller one dissipates most.
      network.stressOhms = higher.valueOhms < lower.valueOhms ? higher.valueOhms : lower.valueOhms;
    } else {
      network.valueOhms = plainSum(lower.valueOhms, higher.valueOhms);
      network.label = joinLabels(higher.label, "-", lower.label);
      // Both series resistors carry the same current: the larger one dissipates most.
      network.stressOhms = higher.valueOhms < lower.valueOhms ? lower.valueOhms : higher.valueOhms;
    }
    return network;
  };
  buildCombinations(source, combine, destination);
}

}  // namespace rc
