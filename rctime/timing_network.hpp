// The candidate networks of the timing calculator: resistors in kilohms, capacitors in nanofarads.
#pragma once

#include <cstdint>

#include "candidate_list.hpp"
#include "label.hpp"

namespace rc {

struct TimingNetwork {
  float value = 0;
  Label label;
};

inline constexpr std::int16_t kTimingLastSlot = 200;

// Held in static storage by the run: the timing calculator allocates nothing.
using TimingNetworkList = CandidateList<TimingNetwork, kTimingLastSlot>;

// How the two parts of a network are connected, and so how its value follows from theirs.
enum class TimingCombinationMode : std::uint8_t {
  kResistorParallel = 0,   // "||", reciprocal of the summed reciprocals
  kResistorSeries = 1,     // "-", sum
  kCapacitorParallel = 2,  // "||", sum
  kCapacitorSeries = 3,    // "-", reciprocal of the summed reciprocals
};

// Every two-part network of `source` into `destination`, which starts empty: pairs (i, j) with
// j >= i in ascending order, the entry with the higher index named first.
void buildTimingCombinations(const TimingNetworkList& source, TimingCombinationMode mode,
                             TimingNetworkList& destination);

// Adds every two-part network of `list` to it, built in `scratchList` first, so the new entries
// are not combined again within the same pass.
void extendTimingList(TimingNetworkList& list, TimingCombinationMode mode, TimingNetworkList& scratchList);

}  // namespace rc
