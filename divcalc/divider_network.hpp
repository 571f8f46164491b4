// The candidate networks of the divider calculator.
#pragma once

#include <array>
#include <cstdint>

#include "label.hpp"

namespace rc {

enum class NetworkKind : std::uint8_t { kParallel = 0, kSeries = 1 };

struct DividerNetwork {
  float valueOhms = 0;
  float stressOhms = 0;  // the resistor that dissipates the most power in this network
  NetworkKind kind = NetworkKind::kParallel;
  Label label;
};

inline constexpr std::int16_t kDividerLastSlot = 1000;

struct DividerNetworkList {
  std::int16_t count = 0;
  std::array<DividerNetwork, kDividerLastSlot + 1> entries{};
};

// A list in a heap block of its own; a failed allocation stops the run with failure 203.
DividerNetworkList* allocateDividerList();
void releaseDividerList(DividerNetworkList* list);

// Every two-resistor network of `source` in `mode` (kParallel or kSeries) into `destination`,
// which is cleared first: pairs (i, j) with j >= i in ascending order.
void buildDividerCombinations(const DividerNetworkList& source, NetworkKind mode,
                              DividerNetworkList& destination);

// Appends the entries of `source` behind those of `destination`.
void appendDividerList(DividerNetworkList& destination, const DividerNetworkList& source);

}  // namespace rc
