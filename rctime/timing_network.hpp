// The candidate networks of the timing calculator: resistors in kilohms, capacitors in nanofarads.
#pragma once

#include <array>
#include <cstdint>

#include "label.hpp"

namespace rc {

struct TimingNetwork {
  float value = 0;
  Label label;
};

inline constexpr std::int16_t kTimingLastSlot = 200;

struct TimingNetworkList {
  std::int16_t count = 0;
  std::array<TimingNetwork, kTimingLastSlot + 1> entries{};
};

// How the two parts of a network are connected, and so how its value follows from theirs.
enum class TimingCombinationMode : std::uint8_t {
  kResistorParallel = 0,   // "||", reciprocal of the summed reciprocals
  kResistorSeries = 1,     // "-", sum
  kCapacitorParallel = 2,  // "||", sum
  kCapacitorSeries = 3,    // "-", reciprocal of the summed reciprocals
};

// Every two-part network of `source` into `destination`, cleared first: pairs (i, j) with j >= i
// in ascending order. The source is a copy, so that it may be the destination's own list.
void buildTimingCombinations(TimingNetworkList source, TimingCombinationMode mode,
                             TimingNetworkList& destination);

// Appends the entries of `extra` behind those of `target`.
void appendTimingList(TimingNetworkList& target, const TimingNetworkList& extra);

// Adds every two-part network of `list` to it, through `scratchList`; the new entries are not
// combined again within the same pass.
void extendTimingList(TimingNetworkList& list, TimingCombinationMode mode, TimingNetworkList& scratchList);

}  // namespace rc
