#include "compcalc/search/value.hpp"

#include <algorithm>
#include <cmath>

#include "compcalc/model/network.hpp"
#include "compcalc/model/worst_case.hpp"

namespace compcalc {

const ResultLayout& valueLayout(ComponentKind kind) {
  static const ResultLayout resistor{
      {"network"}, {{"value", "value", Unit::ohm, false}, {"error", "error", Unit::fraction, true}}};
  static const ResultLayout capacitor{
      {"network"}, {{"value", "value", Unit::farad, false}, {"error", "error", Unit::fraction, true}}};
  return kind == ComponentKind::resistor ? resistor : capacitor;
}

SearchOutcome searchValue(const ValueRequest& request, std::size_t top) {
  const NetworkList list = buildNetworks(request.parts);
  const auto resultOf = [&](const Network& network) {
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
  };
  // The error grows away from the target on both sides, so the nearest `top` on each side hold the
  // best `top`, ties with the last one included.
  const auto at = std::lower_bound(list.networks.begin(), list.networks.end(), request.target,
                                   [](const Network& n, double v) { return n.value < v; }) -
                  list.networks.begin();
  const auto reach = static_cast<long>(top) + 1;
  std::vector<Result> candidates;
  const long size = static_cast<long>(list.networks.size());
  for (long i = std::max(0L, at - reach); i < std::min(size, at + reach); ++i)
    candidates.push_back(resultOf(list.networks[i]));
  std::sort(candidates.begin(), candidates.end(), rankBefore);
  if (candidates.size() > top) candidates.resize(top);
  SearchOutcome outcome;
  outcome.results = std::move(candidates);
  if (outcome.results.empty()) outcome.shortfall = "No network of these parts.";
  return outcome;
}

}  // namespace compcalc
