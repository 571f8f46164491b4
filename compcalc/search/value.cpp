#include "compcalc/search/value.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "compcalc/model/network.hpp"
#include "compcalc/model/worst_case.hpp"
#include "compcalc/search/seeding.hpp"
#include "compcalc/search/windowed_walk.hpp"

namespace compcalc {

namespace {

Result resultOf(const ValueRequest& request, const NetworkList& list, const Candidate& candidate) {
  const Network& network = list.networks[candidate.index[0]];
  Result result;
  result.layout = &valueLayout(request.parts.kind);
  result.networks = {placeNetwork("network", request.parts.kind, network.value, networkParts(list, network),
                                  networkText(list, network))};
  const double error = relativeError(network.value, request.target);
  result.worstError = std::fabs(error);
  result.nominalError = std::fabs(error);
  result.quantities = {network.value, error};
  finishResult(result, request.prefer);
  return result;
}

}  // namespace

const ResultLayout& valueLayout(ComponentKind kind) {
  static const ResultLayout resistor{
      {"network"},
      {{"value", "value", Unit::ohm, false}, {"error", "error", Unit::fraction, true}},
      {"value", "error"}};
  static const ResultLayout capacitor{
      {"network"},
      {{"value", "value", Unit::farad, false}, {"error", "error", Unit::fraction, true}},
      {"value", "error"}};
  return kind == ComponentKind::resistor ? resistor : capacitor;
}

Findings searchValue(const ValueRequest& request, std::optional<std::size_t> top) {
  const NetworkList list = buildNetworks(request.parts);
  const std::vector<double> values = networkValues(list.networks);
  std::vector<bool> preferred(list.partValues.size());
  for (std::size_t i = 0; i < preferred.size(); ++i)
    preferred[i] = request.prefer.contains(list.partValues[i]);
  const auto candidateOf = [&](std::size_t i) {
    const Network& network = list.networks[i];
    const double error = std::fabs(relativeError(network.value, request.target));
    return Candidate{{error,
                      error,
                      partCount(network.shape),
                      partsOutsidePreferred({&network}, preferred),
                      {network.value, 0, 0}},
                     {static_cast<std::uint32_t>(i), 0, 0}};
  };
  // The error grows away from the target on both sides, so the `top` nearest on each side hold the
  // best `top`: their top-th error bounds the window.
  const auto offerSeeds = [&](std::size_t, const auto& offer) {
    std::size_t hint = 0;
    const auto [first, last] = nearestIndices(values, hint, request.target, *top);
    for (std::size_t i = first; i < last; ++i) offer(Seed{candidateOf(i).key.worstError, {}});
  };
  const double seeded = top ? seededBound(1, *top, offerSeeds, [](const Seed&) { return true; })
                            : std::numeric_limits<double>::infinity();
  Ranking ranking(top, std::numeric_limits<double>::infinity(), seeded);
  WindowCursor cursor(values);
  const double bound = ranking.bound();
  const auto [first, last] = cursor.indicesIn(
      ValueRange{request.target * (1 - bound - kWorstErrorRounding), request.target * (1 + bound)});
  for (std::size_t i = first; i < last; ++i) {
    const Candidate candidate = candidateOf(i);
    if (ranking.admits(candidate.key)) ranking.offer(candidate);
  }
  Findings found;
  for (const Candidate& candidate : std::move(ranking).sorted())
    found.results.push_back(resultOf(request, list, candidate));
  return found;
}

}  // namespace compcalc
