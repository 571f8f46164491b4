// The candidate list of both calculators: a fixed array of networks with an explicit count, its
// overflow stop, and the one builder of two-part networks.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "arithmetic.hpp"
#include "program_messages.hpp"

namespace rc {

// `LastSlot` is the highest index of the array, and storing into that slot stops the run (the
// system's own capacity rule), so a list keeps at most LastSlot entries, at 0 to LastSlot - 1.
template <typename Network, std::int16_t LastSlot>
struct CandidateList {
  static_assert(LastSlot > 0);
  std::int16_t count = 0;
  std::array<Network, LastSlot + 1> entries{};

  std::span<const Network> filled() const {
    return std::span(entries).first(static_cast<std::size_t>(count));
  }
  std::span<Network> filled() { return std::span(entries).first(static_cast<std::size_t>(count)); }
};

// Stores `network` in the next free slot; a count beyond the last slot ends the run with
// "too much elemnts/cells".
template <typename Network, std::int16_t LastSlot>
void store(CandidateList<Network, LastSlot>& list, const Network& network) {
  list.entries[static_cast<std::size_t>(list.count)] = network;
  if (++list.count > LastSlot) stopOnListOverflow();
}

// Appends the entries of `source` behind those of `destination`.
template <typename Network, std::int16_t LastSlot>
void append(CandidateList<Network, LastSlot>& destination, const CandidateList<Network, LastSlot>& source) {
  for (const Network& network : source.filled()) store(destination, network);
}

// Every two-part network of `source` into `destination`, which starts empty: the pairs (i, j)
// with j >= i in ascending order, each `combine(entry i, entry j)`. `source` and `destination`
// must be different lists.
template <typename Network, std::int16_t LastSlot, typename Combine>
void buildCombinations(const CandidateList<Network, LastSlot>& source, Combine combine,
                       CandidateList<Network, LastSlot>& destination) {
  destination.count = 0;
  const std::span<const Network> parts = source.filled();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    for (const Network& higher : parts.subspan(i)) store(destination, combine(parts[i], higher));
  }
}

// The value of two parts whose reciprocals add (resistors in parallel, capacitors in series).
// Only the lower-index part guards the division: a non-positive one gives 0, as the system does.
inline float reciprocalSum(float lowerIndexValue, float higherIndexValue) {
  const Extended lower = lowerIndexValue;
  return lower > 0 ? toSingle(1.0L / (1.0L / Extended{higherIndexValue} + 1.0L / lower)) : 0.0F;
}

// The value of two parts whose values add (resistors in series, capacitors in parallel).
inline float plainSum(float lowerIndexValue, float higherIndexValue) {
  return toSingle(Extended{higherIndexValue} + lowerIndexValue);
}

}  // namespace rc
