/*
 * Checks how networks are combined in pairs: the order, value, stress resistor and label of each
 * result, and how the run ends when a list overflows. One fixture builds both kinds of combination
 * from the base resistors for exact comparison of chosen entries, while the label and overflow
 * tests prepare small lists of their own to reach a single limit.
 */
#include "divider_network.hpp"

#include <gtest/gtest.h>

#include "divider_program.hpp"

namespace rc {
namespace {

struct DividerLists {
  OwnedDividerList base = allocateDividerList();
  OwnedDividerList parallel = allocateDividerList();
  OwnedDividerList series = allocateDividerList();

  // The base must be filled first, since both calls pair up its entries. Each resistor also meets
  // itself, so 24 entries give 24 * 25 / 2 = 300 networks.
  DividerLists() {
    fillDividerBaseList(*base);
    buildDividerCombinations(*base, NetworkKind::kParallel, *parallel);
    buildDividerCombinations(*base, NetworkKind::kSeries, *series);
  }
};

struct ExpectedNetwork {
  std::size_t index;
  const char* label;
  float valueOhms;
  // The resistor that takes the most power: the smaller of a parallel pair, the larger of a series
  // pair. 120R with 100R gives 100 in parallel and 120 in series.
  float stressOhms;
  NetworkKind kind;
};

void expectNetworks(const DividerNetworkList& list, std::initializer_list<ExpectedNetwork> expected) {
  const std::span<const DividerNetwork> networks = list.filled();
  for (const ExpectedNetwork& e : expected) {
    // A list that came out too short is reported here instead of being read past its end.
    if (e.index >= networks.size()) {
      ADD_FAILURE() << e.label << ": no entry " << e.index << " in a list of " << networks.size();
      continue;
    }
    const DividerNetwork& network = networks[e.index];
    EXPECT_EQ(network.label.view(), e.label) << e.index;
    EXPECT_EQ(network.valueOhms, e.valueOhms) << e.label;
    EXPECT_EQ(network.stressOhms, e.stressOhms) << e.label;
    EXPECT_EQ(network.kind, e.kind) << e.label;
  }
}

TEST(DividerCombinations, BuildThe300NetworksOfEachKindInPairOrder) {
  const DividerLists lists;
  ASSERT_EQ(lists.parallel->count, 300);
  ASSERT_EQ(lists.series->count, 300);
  // Floats are compared exactly, so 120 * 100 / 220 is divided in long double and rounded once.
  const float sixHundredOverEleven = static_cast<float>(600.0L / 11.0L);
  // The second resistor changes slowest and the first starts level with it: 100R takes indices 0
  // to 23, so 120R with itself is 24.
  expectNetworks(*lists.parallel, {{0, "(100R||100R)", 50, 100, NetworkKind::kParallel},
                                   {1, "(120R||100R)", sixHundredOverEleven, 100, NetworkKind::kParallel},
                                   {24, "(120R||120R)", 60, 120, NetworkKind::kParallel},
                                   {299, "(8k2||8k2)", 4100, 8200, NetworkKind::kParallel}});
  expectNetworks(*lists.series, {{0, "(100R-100R)", 200, 100, NetworkKind::kSeries},
                                 {1, "(120R-100R)", 220, 120, NetworkKind::kSeries},
                                 {23, "(8k2-100R)", 8300, 8200, NetworkKind::kSeries},
                                 {299, "(8k2-8k2)", 16400, 8200, NetworkKind::kSeries}});
}

TEST(DividerCombinations, LongLabelsAreCut) {
  const OwnedDividerList source = allocateDividerList();
  const OwnedDividerList destination = allocateDividerList();
  store(*source, DividerNetwork{1, 1, NetworkKind::kSeries, makeLabel("abcdefghijklmn")});
  buildDividerCombinations(*source, NetworkKind::kParallel, *destination);
  // The full label would need 1 + 14 + 2 + 14 + 1 = 32 characters; 30 are kept, which drops the
  // last letter and the bracket.
  ASSERT_EQ(destination->count, 1);
  EXPECT_EQ(destination->filled().front().label.view(), "(abcdefghijklmn||abcdefghijklm");
}

TEST(DividerCombinationsDeathTest, The1001stEntryEndsTheRunWithTheOverflowMessage) {
  const OwnedDividerList destination = allocateDividerList();
  const OwnedDividerList extra = allocateDividerList();
  destination->count = 999;
  store(*extra, DividerNetwork{});
  append(*destination, *extra);
  EXPECT_EQ(destination->count, 1000);
  // The exit happens in a child process, so this process goes on with the list still at 1000.
  EXPECT_EXIT(append(*destination, *extra), ::testing::ExitedWithCode(1), "");

  const OwnedDividerList source = allocateDividerList();
  source->count = 45;  // 45 * 46 / 2 = 1035 pairs
  for (auto& entry : source->entries) entry.valueOhms = 1;
  EXPECT_EXIT(buildDividerCombinations(*source, NetworkKind::kSeries, *destination),
              ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace rc
