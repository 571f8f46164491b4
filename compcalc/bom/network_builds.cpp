/*
 * Lists every network a parts set can form, sorted by value, so that the builds of one value sit
 * side by side and a binary search finds them as one range. The constructor fills and sorts the
 * list once, and lookups then return views into it. A separate function turns a JSON request into
 * the parts set.
 */
#include "compcalc/bom/network_builds.hpp"

#include <algorithm>
#include <tuple>

namespace compcalc {

NetworkBuilds::NetworkBuilds(const PartsSet& set) {
  requireNetworkBudget({&set});
  list_.kind = set.kind;
  list_.partValues = set.values;
  const auto n = static_cast<std::uint16_t>(set.values.size());
  const auto& v = set.values;
  const auto add = [&](NetworkShape shape, std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    list_.networks.push_back({networkValue(set.kind, shape, v[a], v[b], v[c]), {a, b, c}, shape});
  };
  // Parts that commute are taken in ascending index order, so no build is listed twice.
  for (std::uint16_t a = 0; a < n; ++a) {
    add(NetworkShape::single, a, 0, 0);
    for (std::uint16_t b = a; set.maxParts >= 2 && b < n; ++b) {
      add(NetworkShape::series, a, b, 0);
      add(NetworkShape::parallel, a, b, 0);
      for (std::uint16_t c = 0; set.maxParts >= 3 && c < n; ++c) {
        // Three parts in one series or parallel run commute, so only a <= b <= c is kept. In the
        // mixed shapes c stands apart from the pair, so every c counts: (0,1,0) is listed there
        // but not here.
        if (c >= b) {
          add(NetworkShape::seriesOfThree, a, b, c);
          add(NetworkShape::parallelOfThree, a, b, c);
        }
        add(NetworkShape::parallelThenSeries, a, b, c);
        add(NetworkShape::seriesThenParallel, a, b, c);
      }
    }
  }
  // The lookup's binary search needs ascending values. The other keys fix the order of ties: with
  // parts 1k, 2k, 3k, indices {0,2} precede {1,1} at 4k in series.
  std::sort(list_.networks.begin(), list_.networks.end(), [](const Network& x, const Network& y) {
    return std::tuple(x.value, partCount(x.shape), x.shape, x.part) <
           std::tuple(y.value, partCount(y.shape), y.shape, y.part);
  });
}

std::span<const Network> NetworkBuilds::buildsOf(double value) const {
  const auto& networks = list_.networks;
  // Equal values lie within 1e-12 relative of `value`, so they start at most that far below it.
  auto first = std::lower_bound(networks.begin(), networks.end(), value * (1 - 2e-12),
                                [](const Network& network, double v) { return network.value < v; });
  while (first != networks.end() && !sameNetworkValue(first->value, value) && first->value < value) ++first;
  auto last = first;
  while (last != networks.end() && sameNetworkValue(last->value, value)) ++last;
  // Empty when nothing matches; the span is valid only while this object's list lives.
  return {first, last};
}

PartsSet partsSetOf(const nlohmann::json& request, ComponentKind kind) {
  const nlohmann::json& parts = request.at(kind == ComponentKind::resistor ? "resistors" : "capacitors");
  PartsOptions options;
  // A series takes precedence over explicit values and needs its range; a missing key throws.
  if (parts.contains("series")) {
    options.series = parts.at("series").get<std::string>();
    options.range = ValueRange{parts.at("range").at(0).get<double>(), parts.at("range").at(1).get<double>()};
  } else {
    options.values = parts.at("values").get<std::vector<double>>();
  }
  options.maxParts = parts.at("parts").get<int>();
  options.tolerance = parts.at("tolerance").get<double>();
  return resolveParts(options, kind, kind == ComponentKind::resistor ? "--" : "--cap-");
}

}  // namespace compcalc
