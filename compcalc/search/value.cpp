#include "compcalc/search/value.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "compcalc/model/network.hpp"
#include "compcalc/model/worst_case.hpp"
#include "compcalc/search/part_tally.hpp"
#include "compcalc/search/seeding.hpp"
#include "compcalc/search/windowed_walk.hpp"

namespace compcalc {

namespace {

Result resultOf(const ValueRequest& request, const NetworkList& list, const Candidate& candidate) {
  const Network network = list.network(candidate.index[0]);
  Result result;
  result.layout = &valueLayout(request.parts.kind);
  result.networks = {placeNetwork("network", request.parts.kind, network.value, networkParts(list, network),
                                  networkText(list, network))};
  const double error = relativeError(network.value, request.target);
  result.worstError = std::fabs(error);
  result.nominalError = std::fabs(error);
  // Series and parallel scale with their parts, so the network at every part's end of the
  // tolerance is the network's value times 1 ∓ the tolerance.
  const Spread band = spreadAround(network.value, request.parts.tolerance);
  result.quantities = {network.value, error, band.low, band.high};
  finishResult(result, request.prefer);
  return result;
}

}  // namespace

const ResultLayout& valueLayout(ComponentKind kind) {
  const auto layoutOf = [](Unit unit) {
    return ResultLayout{{"network"},
                        {{"value", "value", unit, false},
                         {"error", "error", Unit::fraction, true},
                         {"min", "min", unit, false},
                         {"max", "max", unit, false}},
                        {"value", "error", "min", "max"}};
  };
  static const ResultLayout resistor = layoutOf(Unit::ohm);
  static const ResultLayout capacitor = layoutOf(Unit::farad);
  return kind == ComponentKind::resistor ? resistor : capacitor;
}

Findings searchValue(const ValueRequest& request, std::optional<std::size_t> top) {
  const NetworkList list = buildNetworks(request.parts);
  const NetworkClass networks(list, 0);
  const PartFacts facts = partFacts(list, request.prefer);
  const auto candidateOf = [&](std::size_t i) {
    const Network network = list.network(i);
    Candidate candidate{{}, {static_cast<std::uint32_t>(i), 0, 0}};
    candidate.key.worstError = std::fabs(relativeError(network.value, request.target));
    candidate.key.errorStep = errorStep(candidate.key.worstError);
    tallyParts(candidate.key, {{&network, &facts}});
    candidate.key.values = {network.value, 0, 0};
    return candidate;
  };
  // Every network lies on one line of values, so a walk is one window: for the error order the
  // `top` nearest on each side of the target hold the best `top`, whose top-th error bounds it.
  const auto walk = [&](RankOrder order, std::optional<std::size_t> n, double accepted) {
    const auto offerSeeds = [&](std::size_t, const auto& offer) {
      std::size_t hint = 0;
      const auto [first, last] = nearestIndices(networks, hint, request.target, *n);
      for (std::size_t i = first; i < last; ++i) offer(Seed{candidateOf(i).key.worstError, {}});
    };
    const double seeded = n && order != RankOrder::simple
                              ? seededBound(1, *n, offerSeeds, [](const Seed&) { return true; })
                              : std::numeric_limits<double>::infinity();
    Ranking ranking(order, n, accepted, seeded);
    const double bound = ranking.bound(0);
    WindowCursor cursor(networks);
    const auto [first, last] = cursor.indicesIn(
        ValueRange{request.target * (1 - bound - kWorstErrorRounding), request.target * (1 + bound)});
    for (std::size_t i = first; i < last; ++i) {
      const Candidate candidate = candidateOf(i);
      if (ranking.admits(candidate.key)) ranking.offer(candidate);
    }
    return std::move(ranking).sorted();
  };
  const WindowedRanking run =
      rankInsideWindow(request.accuracy, request.parts.tolerance, request.rank, top, walk);
  Findings found;
  found.window = run.window;
  for (const Candidate& candidate : run.ranked) found.results.push_back(resultOf(request, list, candidate));
  return found;
}

}  // namespace compcalc
