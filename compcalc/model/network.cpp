#include "compcalc/model/network.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <stdexcept>
#include <tuple>

#include "compcalc/model/same_value.hpp"
#include "compcalc/model/si_format.hpp"

namespace compcalc {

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

double inSeries(ComponentKind kind, double a, double b) {
  return kind == ComponentKind::resistor ? a + b : a * b / (a + b);
}

double inParallel(ComponentKind kind, double a, double b) {
  return kind == ComponentKind::resistor ? a * b / (a + b) : a + b;
}

// The largest part dissipation per V² across a resistor network: a series string shares the current,
// parallel branches share the voltage.
double powerPerVoltSquared(NetworkShape shape, double a, double b, double c) {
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
      return std::max(pair * pair / std::min(a, b), c) / ((pair + c) * (pair + c));
    }
    case NetworkShape::seriesThenParallel:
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

bool sameNetworkValue(double a, double b) {
  return sameValue(a, b);
}

namespace {

// Calls visit(network) for every network of up to set.maxParts parts. Symmetric parts are taken
// once each (i <= j <= k); the lone part of a mixed shape takes every index.
template <class Visit>
void forEachNetwork(const PartsSet& set, Visit visit) {
  const std::vector<double>& v = set.values;
  const std::size_t n = v.size();
  assert(n <= 65535);  // indices are 16 bits
  const auto make = [&](NetworkShape shape, std::size_t i, std::size_t j, std::size_t k) {
    return Network{
        networkValue(set.kind, shape, v[i], v[j], v[k]),
        {static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(j), static_cast<std::uint16_t>(k)},
        shape};
  };
  for (std::size_t i = 0; i < n; ++i) {
    visit(make(NetworkShape::single, i, 0, 0));
    if (set.maxParts < 2) continue;
    for (std::size_t j = i; j < n; ++j) {
      visit(make(NetworkShape::series, i, j, 0));
      visit(make(NetworkShape::parallel, i, j, 0));
      if (set.maxParts < 3) continue;
      for (std::size_t k = 0; k < n; ++k) {
        if (k >= j) {
          visit(make(NetworkShape::seriesOfThree, i, j, k));
          visit(make(NetworkShape::parallelOfThree, i, j, k));
        }
        visit(make(NetworkShape::parallelThenSeries, i, j, k));
        visit(make(NetworkShape::seriesThenParallel, i, j, k));
      }
    }
  }
}

// The bit patterns of positive doubles order as the values do.
std::uint64_t valueBits(const Network& n) {
  return std::bit_cast<std::uint64_t>(n.value);
}

// The smallest shift that maps the key range [0, range] onto fewer than `buckets` buckets.
int shiftFor(std::uint64_t range, std::size_t buckets) {
  int shift = 0;
  while ((range >> shift) >= buckets) ++shift;
  return shift;
}

// Sorts one coarse bucket in place by value: a counting sort on the next bits through `scratch`
// (the bucket fits in the cache, so the scattered writes stay cheap), then std::sort of the few
// networks that share a fine bucket.
void sortBucket(Network* first, std::size_t size, std::uint64_t low, std::uint64_t high,
                std::vector<Network>& scratch, std::vector<std::uint32_t>& ends) {
  if (size < 2) return;
  const int shift = shiftFor(high - low, size);
  const auto fine = [&](const Network& n) { return (valueBits(n) - low) >> shift; };
  // ends[k + 1] counts, then after the prefix sum starts, fine bucket k; placing moves ends[k] to
  // the end of bucket k.
  ends.assign(((high - low) >> shift) + 2, 0);
  for (std::size_t i = 0; i < size; ++i) ++ends[fine(first[i]) + 1];
  for (std::size_t k = 1; k < ends.size(); ++k) ends[k] += ends[k - 1];
  scratch.resize(size);
  for (std::size_t i = 0; i < size; ++i) scratch[ends[fine(first[i])]++] = first[i];
  std::size_t begin = 0;
  for (std::size_t k = 0; k + 1 < ends.size(); ++k) {
    if (ends[k] - begin > 1) {
      std::sort(scratch.begin() + begin, scratch.begin() + ends[k],
                [](const Network& x, const Network& y) { return x.value < y.value; });
    }
    begin = ends[k];
  }
  std::copy(scratch.begin(), scratch.end(), first);
}

// Every network, sorted by value: a counting sort into about a thousand coarse buckets by the
// leading bits of the values, then each bucket by the next bits. The networks are enumerated three
// times (range, counts, placement) rather than stored twice. On the 2.4 million networks of E24
// with three parts one counting sort into as many buckets as networks spent most of its time in
// cache misses of the scattered writes; the two stages cut the whole run by about a fifth.
std::vector<Network> sortedNetworks(const PartsSet& set) {
  std::uint64_t low = ~std::uint64_t{0};
  std::uint64_t high = 0;
  std::size_t count = 0;
  forEachNetwork(set, [&](const Network& n) {
    assert(n.value > 0 && std::isfinite(n.value));
    low = std::min(low, valueBits(n));
    high = std::max(high, valueBits(n));
    ++count;
  });
  constexpr std::size_t kCoarseBuckets = 1024;
  const int shift = shiftFor(high - low, kCoarseBuckets);
  std::vector<std::uint32_t> starts(((high - low) >> shift) + 2, 0);
  forEachNetwork(set, [&](const Network& n) { ++starts[((valueBits(n) - low) >> shift) + 1]; });
  for (std::size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
  std::vector<Network> sorted(count);
  std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
  forEachNetwork(set, [&](const Network& n) { sorted[next[(valueBits(n) - low) >> shift]++] = n; });
  std::vector<Network> scratch;
  std::vector<std::uint32_t> fineEnds;
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
    // Bucket i holds the keys from i << shift to the next bucket's first key, exclusive.
    const std::uint64_t bucketLow = low + (static_cast<std::uint64_t>(i) << shift);
    const std::uint64_t bucketHigh = bucketLow + ((std::uint64_t{1} << shift) - 1);
    sortBucket(sorted.data() + starts[i], starts[i + 1] - starts[i], bucketLow, bucketHigh, scratch,
               fineEnds);
  }
  return sorted;
}

}  // namespace

double networkCount(std::size_t valueCount, int maxParts) {
  const auto n = static_cast<double>(valueCount);
  const double pairs = n * (n + 1) / 2;
  double count = n;
  if (maxParts >= 2) count += 2 * pairs;
  if (maxParts >= 3) count += 2 * (n * (n + 1) * (n + 2) / 6) + 2 * pairs * n;
  return count;
}

std::optional<NetworkBudgetExcess> networkBudgetExcess(const std::vector<const PartsSet*>& sets) {
  NetworkBudgetExcess excess;
  std::size_t index = 0;
  for (const PartsSet* set : sets) {
    const double count = networkCount(set->values.size(), set->maxParts);
    excess.bytes += count * static_cast<double>(kPeakBytesPerNetwork);
    if (count > excess.networks) {
      excess.networks = count;
      excess.largest = index;
    }
    ++index;
  }
  if (excess.bytes <= static_cast<double>(kNetworkMemoryBudget)) return std::nullopt;
  return excess;
}

void requireNetworkBudget(const std::vector<const PartsSet*>& sets) {
  if (networkBudgetExcess(sets)) throw std::length_error("the networks of a search exceed its memory budget");
}

NetworkList buildNetworks(const PartsSet& set) {
  requireNetworkBudget({&set});
  NetworkList list;
  list.kind = set.kind;
  list.partValues = set.values;
  std::vector<Network> sorted = sortedNetworks(set);
  // Each run of values equal to rounding keeps its best construction.
  const auto construction = [](const Network& x, const Network& y) {
    return std::tuple(partCount(x.shape), x.shape, x.part) < std::tuple(partCount(y.shape), y.shape, y.part);
  };
  std::size_t kept = 0;
  for (std::size_t first = 0; first < sorted.size();) {
    std::size_t last = first + 1;
    while (last < sorted.size() && sameNetworkValue(sorted[first].value, sorted[last].value)) ++last;
    sorted[kept++] = *std::min_element(sorted.begin() + first, sorted.begin() + last, construction);
    first = last;
  }
  sorted.resize(kept);
  list.networks = std::move(sorted);
  return list;
}

double largestPartPowerPerVoltSquared(const NetworkList& list, const Network& network) {
  const auto& v = list.partValues;
  return powerPerVoltSquared(network.shape, v[network.part[0]], v[network.part[1]], v[network.part[2]]);
}

std::vector<double> networkParts(const NetworkList& list, const Network& network) {
  std::vector<double> parts;
  for (int i = 0; i < partCount(network.shape); ++i) parts.push_back(list.partValues[network.part[i]]);
  return parts;
}

std::string networkText(const NetworkList& list, const Network& network) {
  const Unit unit = unitOf(list.kind);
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
