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

// holdsTrim - whether `network` still meets the request with one of its parts left out, the others
// alone in series or in parallel: that part is a trim finer than the request can tell (10R+4k7 for
// 4k7 within 1 %), which a designer would not place.
bool holdsTrim(const NetworkList& list, const Network& network, double target, double accepted) {
  const std::vector<double> parts = networkParts(list, network);
  const auto meets = [&](double value) { return std::fabs(relativeError(value, target)) <= accepted; };
  for (std::size_t left = 0; parts.size() > 1 && left < parts.size(); ++left) {
    std::vector<double> others = parts;
    others.erase(others.begin() + static_cast<long>(left));
    if (others.size() == 1
            ? meets(others[0])
            : meets(networkValue(list.kind(), NetworkShape::series, others[0], others[1], 0)) ||
                  meets(networkValue(list.kind(), NetworkShape::parallel, others[0], others[1], 0)))
      return true;
  }
  return false;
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

Findings searchValue(const ValueRequest& request, std::optional<std::size_t> top, const Deadline& deadline) {
  Cutoff cutoff(deadline);
  Findings found;
  NetworkList list;
  try {
    list = buildNetworks(request.parts, listThreads(request.parts), &cutoff);
  } catch (const DeadlinePassed&) {
    found.timeLimitReached = true;
    return found;
  }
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
    const auto offerSeeds = [&](std::size_t, const auto& offer, CutoffWatch&) {
      std::size_t hint = 0;
      const auto [first, last] = nearestIndices(networks, hint, request.target, *n);
      for (std::size_t i = first; i < last; ++i) offer(Seed{candidateOf(i).key.worstError, {}});
    };
    const double seeded = n && order != RankOrder::simple
                              ? seededBound(
                                    1, *n, offerSeeds, [](const Seed&) { return true; }, cutoff)
                              : std::numeric_limits<double>::infinity();
    Ranking ranking(order, n, accepted, seeded, cutoff);
    const double bound = ranking.bound(0);
    WindowCursor cursor(networks);
    const auto [first, last] = cursor.indicesIn(
        ValueRange{request.target * (1 - bound - kWorstErrorRounding), request.target * (1 + bound)});
    for (std::size_t i = first; i < last && !ranking.timeUp(); ++i) {
      const Candidate candidate = candidateOf(i);
      if (!ranking.admits(candidate.key)) continue;
      // The simplest answers leave out networks that a part fewer would do; the error order keeps
      // them, as the finer trim is the point there.
      if (order == RankOrder::simple && holdsTrim(list, list.network(i), request.target, accepted)) continue;
      ranking.offer(candidate);
    }
    return std::move(ranking).sorted();
  };
  const WindowedRanking run =
      rankInsideWindow(request.accuracy, request.parts.tolerance, request.rank, top, cutoff, walk);
  found.window = run.window;
  for (const Candidate& candidate : run.ranked) found.results.push_back(resultOf(request, list, candidate));
  found.timeLimitReached = cutoff.reached();
  return found;
}

}  // namespace compcalc
