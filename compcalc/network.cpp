/*
 * Builds the networks of one to three parts that a set of part values allows, and reduces them to
 * an ascending list with one network per distinct value. buildNetworks enumerates the
 * combinations, has networkValue compute each one, sorts them and merges runs of equal values. A
 * Network stores indices into the list's partValues rather than the values themselves, so
 * networkParts and networkText must be given the same NetworkList the network belongs to.
 */
#include "network.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <tuple>

#include "si_format.hpp"

namespace compcalc {

// The default stands for the four shapes of three parts; the result also tells how many entries of
// Network::part are meaningful.
int partCount(NetworkShape shape) {
  switch (shape) {
    case NetworkShape::single:
      return 1;
    case NetworkShape::series:
    case NetworkShape::parallel:
      return 2;
    default:
      return 3;
  }
}

namespace {

// Capacitors follow the opposite rule to resistors: two of 100n in series make 50n, and in
// parallel 200n.
double inSeries(ComponentKind kind, double a, double b) {
  return kind == ComponentKind::resistor ? a + b : a * b / (a + b);
}

double inParallel(ComponentKind kind, double a, double b) {
  return kind == ComponentKind::resistor ? a * b / (a + b) : a + b;
}

// The largest part dissipation per V² across a resistor network: a series string shares the current,
// parallel branches share the voltage.
double powerPerVoltSquared(NetworkShape shape, double a, double b, double c) {
  // Multiplying the result by V² gives the watts in the hardest-worked part. For 100 and 300 ohms
  // in series it is 300 / 400² = 0.001875, so 10 V puts 0.1875 W into the 300 ohm part.
  switch (shape) {
    case NetworkShape::single:
      return 1 / a;
    case NetworkShape::series:
      return std::max(a, b) / ((a + b) * (a + b));
    case NetworkShape::parallel:
      return 1 / std::min(a, b);
    case NetworkShape::seriesOfThree:
      return std::max({a, b, c}) / ((a + b + c) * (a + b + c));
    case NetworkShape::parallelOfThree:
      return 1 / std::min({a, b, c});
    case NetworkShape::parallelThenSeries: {
      // The pair takes the share p/(p+c) of the voltage, c takes the rest.
      const double pair = a * b / (a + b);
      // Within the pair the smaller resistor takes more power, hence the minimum. With a = b = 200
      // and c = 100 the pair is 100, the maximum is that of 50 and 100, and the result is 100 /
      // 200² = 0.0025, set by c.
      return std::max(pair * pair / std::min(a, b), c) / ((pair + c) * (pair + c));
    }
    case NetworkShape::seriesThenParallel:
      // The lone part c sees the full voltage, while the string of a and b shares it.
      return std::max(1 / c, std::max(a, b) / ((a + b) * (a + b)));
  }
  return 0;
}

}  // namespace

double networkValue(ComponentKind kind, NetworkShape shape, double a, double b, double c) {
  switch (shape) {
    case NetworkShape::single:
      return a;
    case NetworkShape::series:
      return inSeries(kind, a, b);
    case NetworkShape::parallel:
      return inParallel(kind, a, b);
    case NetworkShape::seriesOfThree:
      return inSeries(kind, inSeries(kind, a, b), c);
    case NetworkShape::parallelOfThree:
      return inParallel(kind, inParallel(kind, a, b), c);
    case NetworkShape::parallelThenSeries:
      return inSeries(kind, inParallel(kind, a, b), c);
    case NetworkShape::seriesThenParallel:
      return inParallel(kind, inSeries(kind, a, b), c);
  }
  return 0;
}

// Counts distinct parts, so a value used in several places costs once: networks with parts 4, 4
// and 4, 7 count 1 when only 4 is preferred. The networks must index the same part values, and
// `preferred` needs an entry for each index they use.
int partsOutsidePreferred(std::initializer_list<const Network*> networks,
                          const std::vector<bool>& preferred) {
  assert(networks.size() <= 3);
  // Room for three networks of three parts each, which is why the assertion above limits the
  // number of networks.
  std::array<std::uint16_t, 9> seen{};
  std::size_t seenCount = 0;
  int outside = 0;
  for (const Network* network : networks) {
    for (int i = 0; i < partCount(network->shape); ++i) {
      const std::uint16_t part = network->part[i];
      if (std::find(seen.begin(), seen.begin() + seenCount, part) != seen.begin() + seenCount) continue;
      seen[seenCount++] = part;
      outside += !preferred[part];
    }
  }
  return outside;
}

// The tolerance is relative to the larger value, which presumes values that are not negative:
// around 4700 a difference up to 4.7e-9 still counts as equal.
bool sameNetworkValue(double a, double b) {
  return std::fabs(a - b) <= 1e-12 * std::max(a, b);
}

NetworkList buildNetworks(const PartsSet& set) {
  NetworkList list;
  list.kind = set.kind;
  list.partValues = set.values;
  const std::vector<double>& v = set.values;
  const std::size_t n = v.size();
  assert(n <= 65535);  // indices are 16 bits
  std::vector<Network> all;
  // Callers pass 0 for positions a shape does not use. Index 0 exists whenever the loops run, and
  // the formulas ignore the value read there.
  const auto add = [&](NetworkShape shape, std::size_t i, std::size_t j, std::size_t k) {
    Network network;
    network.shape = shape;
    network.part = {static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(j),
                    static_cast<std::uint16_t>(k)};
    network.value = networkValue(set.kind, shape, v[i], v[j], v[k]);
    network.powerPerVoltSquared =
        set.kind == ComponentKind::resistor ? powerPerVoltSquared(shape, v[i], v[j], v[k]) : 0;
    all.push_back(network);
  };
  // Symmetric parts are taken once each (i <= j <= k); the lone part of a mixed shape takes every index.
  for (std::size_t i = 0; i < n; ++i) {
    add(NetworkShape::single, i, 0, 0);
    if (set.maxParts < 2) continue;
    for (std::size_t j = i; j < n; ++j) {
      add(NetworkShape::series, i, j, 0);
      add(NetworkShape::parallel, i, j, 0);
      if (set.maxParts < 3) continue;
      // k starts at 0 because the lone part of a mixed shape may be smaller than the pair; the
      // inner test keeps the symmetric shapes to k >= j. Two values and three parts give 2
      // singles, 6 pairs, 8 symmetric triples and 12 mixed ones, 28 in all.
      for (std::size_t k = 0; k < n; ++k) {
        if (k >= j) {
          add(NetworkShape::seriesOfThree, i, j, k);
          add(NetworkShape::parallelOfThree, i, j, k);
        }
        add(NetworkShape::parallelThenSeries, i, j, k);
        add(NetworkShape::seriesThenParallel, i, j, k);
      }
    }
  }
  const auto order = [](const Network& x, const Network& y) {
    // The later keys make the order total, so the outcome does not depend on how std::sort, which
    // is not stable, places equal values.
    return std::tuple(x.value, partCount(x.shape), x.shape, x.part) <
           std::tuple(y.value, partCount(y.shape), y.shape, y.part);
  };
  std::sort(all.begin(), all.end(), order);
  // Among values equal to rounding the preferred construction may not sort first, so each run of
  // equal values keeps its best member by the construction order alone.
  const auto construction = [](const Network& x, const Network& y) {
    return std::tuple(partCount(x.shape), x.shape, x.part) < std::tuple(partCount(y.shape), y.shape, y.part);
  };
  // Each candidate is compared with the first of its run, not with its neighbour, so a chain of
  // tiny steps cannot stretch a run beyond the tolerance. Runs do not overlap, which keeps the
  // list ascending whichever member is chosen. Of 1k and 500R+500R the single part stays.
  for (std::size_t first = 0; first < all.size();) {
    std::size_t last = first + 1;
    while (last < all.size() && sameNetworkValue(all[first].value, all[last].value)) ++last;
    list.networks.push_back(*std::min_element(all.begin() + first, all.begin() + last, construction));
    first = last;
  }
  return list;
}

std::vector<double> networkParts(const NetworkList& list, const Network& network) {
  std::vector<double> parts;
  for (int i = 0; i < partCount(network.shape); ++i) parts.push_back(list.partValues[network.part[i]]);
  return parts;
}

// The parentheses follow the order of the parts: 1k, 1k and 470R as parallelThenSeries read
// "(1k||1k)+470R".
std::string networkText(const NetworkList& list, const Network& network) {
  const Unit unit = list.kind == ComponentKind::resistor ? Unit::ohm : Unit::farad;
  const auto code = [&](int i) { return rkmCode(list.partValues[network.part[i]], unit); };
  switch (network.shape) {
    case NetworkShape::single:
      return code(0);
    case NetworkShape::series:
      return fmt::format("{}+{}", code(0), code(1));
    case NetworkShape::parallel:
      return fmt::format("{}||{}", code(0), code(1));
    case NetworkShape::seriesOfThree:
      return fmt::format("{}+{}+{}", code(0), code(1), code(2));
    case NetworkShape::parallelOfThree:
      return fmt::format("{}||{}||{}", code(0), code(1), code(2));
    case NetworkShape::parallelThenSeries:
      return fmt::format("({}||{})+{}", code(0), code(1), code(2));
    case NetworkShape::seriesThenParallel:
      return fmt::format("({}+{})||{}", code(0), code(1), code(2));
  }
  return "";
}

}  // namespace compcalc
