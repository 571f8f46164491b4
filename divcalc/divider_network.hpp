// The candidate networks of the divider calculator and the lists that hold them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>

#include "candidate_list.hpp"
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

using DividerNetworkList = CandidateList<DividerNetwork, kDividerLastSlot>;

// The lists live in blocks of the C allocator: C++'s own allocation reports a shortage by an
// exception, which itself needs heap memory and, when there is none, aborts the program.
static_assert(std::is_trivially_destructible_v<DividerNetworkList>, "a list is freed without its destructor");
struct FreeDividerList {
  void operator()(DividerNetworkList* list) const { std::free(list); }
};

// A list in a heap block of its own, freed with its owner; a failed allocation stops the run
// with failure 203.
using OwnedDividerList = std::unique_ptr<DividerNetworkList, FreeDividerList>;
OwnedDividerList allocateDividerList();

// Every two-resistor network of `source` of the given kind into `destination`, which starts
// empty: pairs (i, j) with j >= i in ascending order, the entry with the higher index named first.
void buildDividerCombinations(const DividerNetworkList& source, NetworkKind kind,
                              DividerNetworkList& destination);

}  // namespace rc
