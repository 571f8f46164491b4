/*
 * Classifies the part values of a network list once, then counts a candidate's parts into its
 * ranking key by lookup. The facts must be built before tallyParts runs and from the same list as
 * the network, because the part indices stored in the network select the entries.
 */
#include "compcalc/search/part_tally.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <string>

#include "compcalc/model/series_tables.hpp"

namespace compcalc {

int seriesRank(double value) {
  static const std::array<std::vector<int>, 7> kSeries = [] {
    std::array<std::vector<int>, 7> series;
    const std::array<const char*, 7> names = {"E3", "E6", "E12", "E24", "E48", "E96", "E192"};
    for (std::size_t i = 0; i < names.size(); ++i) series[i] = *seriesMantissas(names[i]);
    return series;
  }();
  assert(value > 0 && std::isfinite(value));
  // The mantissa in hundredths, 100 to 999.
  const double mantissa = value / std::pow(10.0, std::floor(std::log10(value)) - 2);
  // 4700 scales to 4700 / 10^(3 - 2) = 470. The check below gives 7 to values needing more digits,
  // such as 4725 at 472.5, while letting rounding noise pass.
  const double rounded = std::round(mantissa);
  if (std::fabs(mantissa - rounded) > 1e-9 * mantissa) return 7;
  // 999.9999... rounds up to the next decade's 1000, which is its 100.
  const int hundredths = rounded >= 1000 ? 100 : static_cast<int>(rounded);
  for (std::size_t i = 0; i < kSeries.size(); ++i) {
    if (std::binary_search(kSeries[i].begin(), kSeries[i].end(), hundredths)) return static_cast<int>(i);
  }
  return 7;
}

PartFacts partFacts(const NetworkList& list, const PreferredValues& prefer) {
  PartFacts facts;
  for (const double value : list.partValues()) {
    facts.preferred.push_back(prefer.contains(value));
    facts.seriesRank.push_back(static_cast<std::uint8_t>(seriesRank(value)));
    facts.identity.push_back(static_cast<std::uint32_t>(facts.identity.size()));
  }
  return facts;
}

std::array<PartFacts, 2> legPartFacts(const NetworkList& first, const NetworkList& second,
                                      const PreferredValues& prefer) {
  std::vector<double> values = first.partValues();
  values.insert(values.end(), second.partValues().begin(), second.partValues().end());
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  std::array<PartFacts, 2> facts = {partFacts(first, prefer), partFacts(second, prefer)};
  for (std::size_t leg = 0; leg < 2; ++leg) {
    const NetworkList& list = leg == 0 ? first : second;
    for (std::size_t i = 0; i < list.partValues().size(); ++i) {
      // The merged list holds every value of both legs, so this finds an exact match: with {10,
      // 22} and {22, 47}, 22 becomes identity 1 in both, replacing the list index partFacts
      // stored.
      const auto at = std::lower_bound(values.begin(), values.end(), list.partValues()[i]);
      facts[leg].identity[i] = static_cast<std::uint32_t>(at - values.begin());
    }
  }
  return facts;
}

void tallyParts(RankKey& key, std::initializer_list<TalliedNetwork> networks) {
  assert(networks.size() <= 3);
  std::array<std::uint32_t, 9> seen{};
  std::size_t seenCount = 0;
  for (const auto& [network, facts] : networks) {
    const int parts = partCount(network->shape);
    key.partCount += parts;
    for (int i = 0; i < parts; ++i) {
      const std::uint16_t part = network->part[i];
      const std::uint32_t identity = facts->identity[part];
      // A repeated value still counts in partCount, but adds to the other counts once per call.
      if (std::find(seen.begin(), seen.begin() + seenCount, identity) != seen.begin() + seenCount) continue;
      seen[seenCount++] = identity;
      key.outsidePreferred += !facts->preferred[part];
      // Rank 0 adds 1, rank 7 adds 1 << 28; nine distinct values at most cannot carry into the
      // next field.
      key.seriesMix += std::uint32_t{1} << (4 * facts->seriesRank[part]);
    }
  }
  key.distinctValues += static_cast<int>(seenCount);
}

}  // namespace compcalc
