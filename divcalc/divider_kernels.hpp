// Two ways of finding the accepted pairs of the divider search, with identical results: the
// straightforward evaluation of every pair, and a fast kernel that decides most pairs from two
// double-precision comparisons and evaluates only the rest in full.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "divider_network.hpp"
#include "divider_search.hpp"

namespace rc {

// Every pair evaluated in full, in search order; `onAccepted(upper, lower, values)` for each
// accepted one. This is the reference that the fast kernel is measured and tested against.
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

// What the fast kernel works out once per search. Stored voltages pass the accuracy window
// exactly when vo <= highestVo and voLoad >= lowestVoLoad: the window tests are monotone in the
// stored value, because rounding is.
struct DividerFastPlan {
  bool acceptsNothing = false;
  double voBound = 0;      // highestVo, widened by a margin far above every rounding error
  double voLoadBound = 0;  // lowestVoLoad, narrowed by the same margin
  std::array<double, kDividerLastSlot + 1> vinTimesLower{};
  std::array<double, kDividerLastSlot + 1> vinTimesLowerLoaded{};
  std::array<double, kDividerLastSlot + 1> lowerLoaded{};
};

// True when the fast kernel is proven to give the same pairs and the same stops: positive values
// everywhere, and entries for which no operation of any pair can stop the run. The plan is
// filled in then.
bool planFastDividerSearch(const DividerNetworkList& candidates, const DividerRequest& request,
                           DividerFastPlan& plan);

// The same calls as forEachAcceptedPairStraightforward, for a request that planFastDividerSearch
// accepted. A pair that lies clearly outside the voltage window is skipped: no stop can arise in it.
template <typename OnAccepted>
void forEachAcceptedPairFast(const DividerNetworkList& candidates, const DividerRequest& request,
                             const DividerFastPlan& plan, OnAccepted&& onAccepted) {
  if (plan.acceptsNothing) return;
  DividerPairValues values;
  const std::span<const DividerNetwork> networks = candidates.filled();
  for (std::size_t u = 0; u < networks.size(); ++u) {
    const double ru = networks[u].valueOhms;
    for (std::size_t l = 0; l < networks.size(); ++l) {
      // vo = Vin RL / (RL + RU) and voLoad = Vin RLL / (RLL + RU), compared without dividing.
      const double rl = networks[l].valueOhms;
      const bool voTooHigh = plan.vinTimesLower[l] > plan.voBound * (rl + ru);
      const bool voLoadTooLow = plan.vinTimesLowerLoaded[l] < plan.voLoadBound * (plan.lowerLoaded[l] + ru);
      if (voTooHigh | voLoadTooLow) continue;
      if (evaluateDividerPair(networks[u], networks[l], request, values)) onAccepted(u, l, values);
    }
  }
}

}  // namespace rc
