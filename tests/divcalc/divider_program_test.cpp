/*
 * Checks the candidate list the divider search runs on: its base resistors, and the order in which
 * their combinations follow. Lists are flattened into comparable, printable records, and the
 * assembled list is compared with one put together here step by step.
 */
#include "divider_program.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string_view>
#include <vector>

namespace rc {
namespace {

struct ListedNetwork {
  // Only a view: the list it was taken from must outlive the record.
  std::string_view label;
  float valueOhms, stressOhms;
  NetworkKind kind;
  bool operator==(const ListedNetwork&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const ListedNetwork& n) {
    return out << n.label << " " << n.valueOhms << " ohms, stress " << n.stressOhms
               << (n.kind == NetworkKind::kSeries ? " series" : " parallel");
  }
};

std::vector<ListedNetwork> listed(const DividerNetworkList& list) {
  std::vector<ListedNetwork> networks;
  for (const DividerNetwork& n : list.filled())
    networks.push_back({n.label.view(), n.valueOhms, n.stressOhms, n.kind});
  return networks;
}

TEST(DividerCandidates, BaseResistorsAreTheE12ValuesAsSeriesNetworksOfOne) {
  const OwnedDividerList base = allocateDividerList();
  fillDividerBaseList(*base);
  const std::vector<ListedNetwork> networks = listed(*base);
  ASSERT_EQ(networks.size(), 24U);
  EXPECT_EQ(networks.front(), (ListedNetwork{"100R", 100, 100, NetworkKind::kSeries}));
  // Twelve values to a decade, so index 12 opens the second one.
  EXPECT_EQ(networks[12], (ListedNetwork{"1k", 1000, 1000, NetworkKind::kSeries}));
  EXPECT_EQ(networks.back(), (ListedNetwork{"8k2", 8200, 8200, NetworkKind::kSeries}));
}

TEST(DividerCandidates, AreTheBaseThenItsSeriesThenItsParallelNetworks) {
  const OwnedDividerList candidates = allocateDividerList();
  fillDividerBaseList(*candidates);
  DividerScratchLists scratch;
  // Both kinds must be formed from the 24 base entries alone. Pairing after the 300 series
  // networks had joined them would give 324 * 325 / 2 = 52650 pairs, far beyond the capacity of a
  // list.
  appendDividerNetworks(*candidates, scratch);
  EXPECT_EQ(scratch.parallelNetworks, nullptr);
  EXPECT_EQ(scratch.seriesNetworks, nullptr);

  const OwnedDividerList base = allocateDividerList();
  const OwnedDividerList series = allocateDividerList();
  const OwnedDividerList parallel = allocateDividerList();
  fillDividerBaseList(*base);
  buildDividerCombinations(*base, NetworkKind::kSeries, *series);
  buildDividerCombinations(*base, NetworkKind::kParallel, *parallel);
  std::vector<ListedNetwork> expected = listed(*base);
  // Series comes before parallel, as the comparison depends on position: series fills indices 24
  // to 323, parallel 324 to 623.
  for (const auto* part : {series.get(), parallel.get()}) {
    const std::vector<ListedNetwork> networks = listed(*part);
    expected.insert(expected.end(), networks.begin(), networks.end());
  }
  ASSERT_EQ(expected.size(), 624U);
  EXPECT_EQ(listed(*candidates), expected);
  // The temporary list lives until the comparison is finished, so the label views into it stay
  // valid.
  EXPECT_EQ(listed(*assembleDividerCandidates()), expected);
}

}  // namespace
}  // namespace rc
