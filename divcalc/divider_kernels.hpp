// Two ways of finding the accepted pairs of the divider search, with identical results and stops:
// the straightforward evaluation of every pair, and a fast kernel that evaluates, for each upper
// network, only the lower networks whose output voltages can lie in the accuracy window.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "divider_network.hpp"
#include "divider_search.hpp"

namespace rc {

// Every pair evaluated in full, in search order; `onAccepted(upper, lower, values)` with the
// candidate indices for each accepted one. This is the reference that the fast kernel is measured
// and tested against, and the path for entries where the fast one is not proven equal.
template <typename OnAccepted>
void forEachAcceptedPairStraightforward(const DividerNetworkList& candidates, const DividerRequest& request,
                                        OnAccepted&& onAccepted) {
  DividerPairValues values;
  const std::span<const DividerNetwork> networks = candidates.filled();
  for (std::size_t u = 0; u < networks.size(); ++u) {
    for (std::size_t l = 0; l < networks.size(); ++l) {
      if (evaluateDividerPair(networks[u], networks[l], request, values)) onAccepted(u, l, values);
    }
  }
}

// Positions in the candidate list sorted by value; 16 bits hold every slot.
using ValueRank = std::uint16_t;
static_assert(kDividerLastSlot + 1 <= 0xFFFF, "a rank must hold every slot of a divider list");

// The lower networks of one upper network that pass both voltage tests: the ranks [first, end).
struct LowerWindow {
  ValueRank first = 0;
  ValueRank end = 0;
};

// What the fast kernel works out once per search.
struct DividerFastPlan {
  std::array<ValueRank, kDividerLastSlot + 1> byValue{};     // candidate index at each rank
  std::array<ValueRank, kDividerLastSlot + 1> rankOf{};      // rank of each candidate index
  std::array<LowerWindow, kDividerLastSlot + 1> windowOf{};  // per upper candidate index
};

// True when the fast kernel is proven to give the same pairs and the same stops: values in the
// range where the monotonicity argument holds, and entries for which no operation of any pair can
// stop the run. The plan is filled in then.
bool planFastDividerSearch(const DividerNetworkList& candidates, const DividerRequest& request,
                           DividerFastPlan& plan);

// The same calls as forEachAcceptedPairStraightforward, in the same order, for a request that
// planFastDividerSearch accepted. Pairs outside the windows fail a voltage test and cannot stop
// the run, so they are not evaluated; pairs inside are evaluated in full.
template <typename OnAccepted>
void forEachAcceptedPairFast(const DividerNetworkList& candidates, const DividerRequest& request,
                             const DividerFastPlan& plan, OnAccepted&& onAccepted) {
  const std::span<const DividerNetwork> networks = candidates.filled();
  // Below this width a window's candidates are sorted back into index order; above it, walking
  // the whole list in index order and testing the rank is cheaper.
  const std::size_t widestSortedWindow = networks.size() / 8;
  std::array<ValueRank, kDividerLastSlot + 1> lowerIndices;
  DividerPairValues values;
  for (std::size_t u = 0; u < networks.size(); ++u) {
    const LowerWindow window = plan.windowOf[u];
    const std::size_t width = window.end - window.first;
    if (width == 0) continue;
    if (width <= widestSortedWindow) {
      const auto chosen = std::span(lowerIndices).first(width);
      std::copy_n(plan.byValue.begin() + window.first, width, chosen.begin());
      std::sort(chosen.begin(), chosen.end());
      for (const std::size_t l : chosen) {
        if (evaluateDividerPair(networks[u], networks[l], request, values)) onAccepted(u, l, values);
      }
    } else {
      for (std::size_t l = 0; l < networks.size(); ++l) {
        const ValueRank rank = plan.rankOf[l];
        if (rank < window.first || rank >= window.end) continue;
        if (evaluateDividerPair(networks[u], networks[l], request, values)) onAccepted(u, l, values);
      }
    }
  }
}

}  // namespace rc
