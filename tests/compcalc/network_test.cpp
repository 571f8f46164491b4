#include "compcalc/model/network.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

namespace compcalc {
namespace {

PartsSet ownResistors(std::vector<double> values, int maxParts) {
  PartsSet set;
  set.values = std::move(values);
  set.maxParts = maxParts;
  return set;
}

Network findText(const NetworkList& list, const std::string& text) {
  for (const Network network : list) {
    if (networkText(list, network) == text) return network;
  }
  throw std::runtime_error("no network " + text);
}

TEST(Networks, EveryShapeOnceSortedAndOnePerValue) {
  // Values chosen so that no two networks coincide: every enumerated network survives.
  const NetworkList list = buildNetworks(ownResistors({1000, 1234, 1777}, 3));
  const std::size_t n = 3, pairs = 6, triples = 10;
  EXPECT_EQ(list.size(), n + 2 * pairs + 2 * triples + 2 * pairs * n);
  std::set<std::string> texts;
  for (std::size_t i = 0; i < list.size(); ++i) {
    texts.insert(networkText(list, list.network(i)));
    if (i > 0) {
      EXPECT_LT(list.value(i - 1), list.value(i));
    }
  }
  EXPECT_EQ(texts.size(), list.size());
  EXPECT_DOUBLE_EQ(findText(list, "(1k||1k234)+1k777").value, 1000.0 * 1234 / 2234 + 1777);
  EXPECT_DOUBLE_EQ(findText(list, "(1k+1k234)||1k777").value, 2234.0 * 1777 / (2234 + 1777));
}

TEST(Networks, EqualValuesKeepTheConstructionWithFewerParts) {
  // 1k+1k, 4k||4k and the stocked 2k are one value: the single part wins; 3 kΩ is 1k+2k before 1k+1k+1k.
  const NetworkList list = buildNetworks(ownResistors({1000, 2000, 4000}, 3));
  std::map<double, int> count;
  for (const Network network : list) ++count[network.value];
  for (const auto& [value, times] : count) EXPECT_EQ(times, 1) << value;
  EXPECT_EQ(networkText(list, findText(list, "2k")), "2k");
  for (const Network network : list) {
    if (network.value == 2000) {
      EXPECT_EQ(network.shape, NetworkShape::single);
    }
    if (network.value == 3000) {
      EXPECT_EQ(networkText(list, network), "1k+2k");  // not 1k+1k+1k
    }
  }
}

TEST(Networks, CapacitorsAddInParallel) {
  PartsSet set = ownResistors({22e-9, 100e-9}, 2);
  set.kind = ComponentKind::capacitor;
  const NetworkList list = buildNetworks(set);
  EXPECT_DOUBLE_EQ(findText(list, "22n||100n").value, 122e-9);
  EXPECT_DOUBLE_EQ(findText(list, "22n+100n").value, 22e-9 * 100e-9 / 122e-9);
}

// The largest part dissipation per V² against the currents worked out by hand for each shape.
TEST(Networks, LargestPartPowerPerShape) {
  const NetworkList list = buildNetworks(ownResistors({100, 330, 680}, 3));
  const double pair = 330.0 * 680.0 / 1010.0;  // 330 Ω || 680 Ω
  const struct {
    const char* text;
    double expected;
  } cases[] = {
      {"330R", 1.0 / 330},
      {"100R+330R", 330.0 / (430.0 * 430.0)},  // one current, the larger part takes the most
      {"100R||330R", 1.0 / 100},               // each sees the whole volt
      {"100R+330R+680R", 680.0 / (1110.0 * 1110.0)},
      {"100R||330R||680R", 1.0 / 100},
      // The pair holds pair/(pair+100) of the volt; its 330 Ω takes more than the 100 Ω in series.
      {"(330R||680R)+100R", pair * pair / 330.0 / ((pair + 100) * (pair + 100))},
      // The 330 Ω of the series branch takes more than the 680 Ω across the whole volt.
      {"(100R+330R)||680R", 330.0 / (430.0 * 430.0)},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(largestPartPowerPerVoltSquared(list, findText(list, c.text)), c.expected) << c.text;
  }
}

// The tally of each part count, and where the networks of fewer parts than the most lie, as the
// build found them while the pieces' kept keys were moved together.
void expectPartCountsOf(const NetworkList& list, int threads) {
  std::array<std::vector<std::uint32_t>, 3> where;
  for (std::uint32_t i = 0; i < list.size(); ++i)
    where[static_cast<std::size_t>(list.partCount(i) - 1)].push_back(i);
  for (int parts = 1; parts <= 3; ++parts) {
    const std::vector<std::uint32_t>& expected = where[static_cast<std::size_t>(parts - 1)];
    EXPECT_EQ(list.countWithParts(parts), expected.size()) << parts << " parts, " << threads << " threads";
    const auto indices = list.indicesWithParts(parts);
    if (parts < 3) {
      ASSERT_TRUE(indices);
      EXPECT_EQ(*indices, expected) << parts << " parts, " << threads << " threads";
    } else {
      EXPECT_FALSE(indices);
    }
  }
}

// Threads split the enumeration by first part and the sorts by bucket: any count builds the same
// list, equal values merged alike (1k+1k, 2k and 4k||4k are one network wherever they fall).
TEST(Networks, EveryThreadCountBuildsTheSameList) {
  std::vector<double> values{1000, 2000, 4000};
  for (int i = 0; i < 27; ++i) values.push_back(std::round(100 * std::pow(1.23, i + 0.5)));
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  const PartsSet set = ownResistors(values, 3);
  const NetworkList one = buildNetworks(set, 1);
  for (const int threads : {2, 3, 8}) {
    const NetworkList many = buildNetworks(set, threads);
    expectPartCountsOf(many, threads);
    ASSERT_EQ(many.size(), one.size()) << threads;
    for (std::size_t i = 0; i < one.size(); ++i) {
      ASSERT_EQ(networkText(many, many.network(i)), networkText(one, one.network(i)))
          << threads << " at " << i;
      ASSERT_EQ(many.value(i), one.value(i));
    }
  }
  EXPECT_LT(one.size(), networkCount(values.size(), 3));
}

// Tiny sets split over many threads leave threads with a few keys each, all of one run of equal
// values (1k+1k, 2k and 4k||4k) or of values equal but for rounding (1.1+2.2 and 3.3): the merge
// of a run that a split cuts is the merge of the whole run. The part counts follow.
TEST(Networks, EveryThreadCountMergesRunsThatItsSplitsCut) {
  const std::vector<std::vector<double>> sets{{1000, 2000, 4000}, {1.1, 2.2, 3.3, 4.4, 6.6}};
  for (const std::vector<double>& values : sets) {
    const PartsSet set = ownResistors(values, 3);
    const NetworkList one = buildNetworks(set, 1);
    expectPartCountsOf(one, 1);
    for (int threads = 2; threads <= 16; ++threads) {
      const NetworkList many = buildNetworks(set, threads);
      ASSERT_EQ(many.size(), one.size()) << threads;
      for (std::size_t i = 0; i < one.size(); ++i) {
        ASSERT_EQ(networkText(many, many.network(i)), networkText(one, one.network(i))) << threads;
      }
      expectPartCountsOf(many, threads);
    }
  }
}

// Inside a scope of shared lists one parts set is built once: a second search of it reads the
// same keys; another set, or the same values with another part count, is a list of its own. What
// a search derives from a set is kept alike, apart for each type.
TEST(Networks, ASharedScopeBuildsEachPartsSetOnce) {
  const PartsSet set = ownResistors({1000, 2200, 4700}, 3);
  PartsSet twoParts = set;
  twoParts.maxParts = 2;
  int made = 0;
  const auto count = [&] { return ++made; };
  const auto size = [&] { return set.values.size(); };
  std::shared_ptr<const int> kept;
  {
    const SharedNetworkLists shared;
    const NetworkList first = buildNetworks(set);
    EXPECT_TRUE(buildNetworks(set, 3).sharesKeysWith(first));
    EXPECT_FALSE(buildNetworks(twoParts).sharesKeysWith(first));

    kept = sharedOfSet<int>(set, count);
    EXPECT_EQ(sharedOfSet<int>(set, count), kept);
    EXPECT_NE(sharedOfSet<int>(twoParts, count), kept);
    EXPECT_EQ(*sharedOfSet<std::size_t>(set, size), 3u);
    EXPECT_EQ(made, 2);
  }
  // Outside the scope nothing is kept, and what was handed out lives on.
  EXPECT_FALSE(buildNetworks(set).sharesKeysWith(buildNetworks(set)));
  EXPECT_NE(sharedOfSet<int>(set, count), sharedOfSet<int>(set, count));
  EXPECT_EQ(*kept, 1);
}

// The budget in bytes: every enumerated network at its peak, the sets of one search together, the
// largest named; a list the budget refuses is never built.
TEST(Networks, TheBudgetCountsEveryListOfASearch) {
  EXPECT_EQ(networkCount(3, 3), 3 + 2 * 6 + 2 * 10 + 2 * 6 * 3);
  EXPECT_EQ(kPeakBytesPerNetwork, 12u);
  // Three parts of 255 values: 22,304,255 networks, 255 MiB alone, 513 MiB as two lists.
  PartsSet resistors = ownResistors(std::vector<double>(255, 1.0), 3);
  PartsSet capacitors = resistors;
  capacitors.kind = ComponentKind::capacitor;
  EXPECT_FALSE(networkBudgetExcess({&resistors}));
  capacitors.values.resize(256);
  const std::optional<NetworkBudgetExcess> excess = networkBudgetExcess({&resistors, &capacitors});
  ASSERT_TRUE(excess);
  EXPECT_EQ(excess->largest, 1u);
  EXPECT_EQ(excess->networks, networkCount(256, 3));
  EXPECT_EQ(excess->bytes, (networkCount(255, 3) + networkCount(256, 3)) * 12);
  // At the edge alone: three parts of 321 values take 508 MiB, of 322 values 513 MiB.
  resistors = ownResistors(std::vector<double>(321, 1.0), 3);
  EXPECT_FALSE(networkBudgetExcess({&resistors}));
  resistors = ownResistors(std::vector<double>(322, 1.0), 3);
  EXPECT_TRUE(networkBudgetExcess({&resistors}));
  EXPECT_THROW(buildNetworks(resistors), std::length_error);
}

}  // namespace
}  // namespace compcalc
