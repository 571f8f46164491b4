#include "divider_network.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "divider_program.hpp"

namespace rc {
namespace {

struct DividerLists {
  std::unique_ptr<DividerNetworkList> base = std::make_unique<DividerNetworkList>();
  std::unique_ptr<DividerNetworkList> parallel = std::make_unique<DividerNetworkList>();
  std::unique_ptr<DividerNetworkList> series = std::make_unique<DividerNetworkList>();

  DividerLists() {
    fillDividerBaseList(*base);
    buildDividerCombinations(*base, NetworkKind::kParallel, *parallel);
    buildDividerCombinations(*base, NetworkKind::kSeries, *series);
  }
};

struct ExpectedNetwork {
  int index;
  const char* label;
  float valueOhms;
  float stressOhms;
  NetworkKind kind;
};

void expectNetworks(const DividerNetworkList& list, std::initializer_list<ExpectedNetwork> expected) {
  for (const ExpectedNetwork& e : expected) {
    const DividerNetwork& network = list.entries[static_cast<std::size_t>(e.index)];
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
  const float sixHundredOverEleven = static_cast<float>(600.0L / 11.0L);
  expectNetworks(*lists.parallel, {{0, "(100R||100R)", 50, 100, NetworkKind::kParallel},
                                   {1, "(120R||100R)", sixHundredOverEleven, 100, NetworkKind::kParallel},
                                   {24, "(120R||120R)", 60, 120, NetworkKind::kParallel},
                                   {299, "(8k2||8k2)", 4100, 8200, NetworkKind::kParallel}});
  expectNetworks(*lists.series, {{0, "(100R-100R)", 200, 100, NetworkKind::kSeries},
                                 {1, "(120R-100R)", 220, 120, NetworkKind::kSeries},
                                 {23, "(8k2-100R)", 8300, 8200, NetworkKind::kSeries},
                                 {299, "(8k2-8k2)", 16400, 8200, NetworkKind::kSeries}});
}

TEST(DividerCombinations, AppendGivesThe624CandidatesInTheirOrder) {
  DividerLists lists;
  appendDividerList(*lists.base, *lists.series);
  EXPECT_EQ(lists.base->count, 324);
  appendDividerList(*lists.base, *lists.parallel);
  ASSERT_EQ(lists.base->count, 624);
  expectNetworks(*lists.base, {{0, "100R", 100, 100, NetworkKind::kSeries},
                               {23, "8k2", 8200, 8200, NetworkKind::kSeries},
                               {24, "(100R-100R)", 200, 100, NetworkKind::kSeries},
                               {323, "(8k2-8k2)", 16400, 8200, NetworkKind::kSeries},
                               {324, "(100R||100R)", 50, 100, NetworkKind::kParallel},
                               {623, "(8k2||8k2)", 4100, 8200, NetworkKind::kParallel}});
}

TEST(DividerCombinations, ClearTheDestinationAndCutLongLabels) {
  auto source = std::make_unique<DividerNetworkList>();
  auto destination = std::make_unique<DividerNetworkList>();
  destination->count = 7;
  destination->entries[900].valueOhms = 5;
  buildDividerCombinations(*source, NetworkKind::kSeries, *destination);
  EXPECT_EQ(destination->count, 0);
  EXPECT_EQ(destination->entries[900].valueOhms, 0);

  source->entries[0] = {1, 1, NetworkKind::kSeries, makeLabel("abcdefghijklmn")};
  source->count = 1;
  buildDividerCombinations(*source, NetworkKind::kParallel, *destination);
  ASSERT_EQ(destination->count, 1);
  EXPECT_EQ(destination->entries[0].label.view(), "(abcdefghijklmn||abcdefghijklm");

  buildDividerCombinations(*source, static_cast<NetworkKind>(7), *destination);
  EXPECT_EQ(destination->count, 0);
}

TEST(DividerCombinations, ParallelWithANonPositiveLowerIndexValueIsZero) {
  auto source = std::make_unique<DividerNetworkList>();
  auto destination = std::make_unique<DividerNetworkList>();
  source->entries[0] = {0, 0, NetworkKind::kSeries, makeLabel("0R")};
  source->entries[1] = {-5, -5, NetworkKind::kSeries, makeLabel("m5R")};
  source->count = 2;
  buildDividerCombinations(*source, NetworkKind::kParallel, *destination);
  ASSERT_EQ(destination->count, 3);
  EXPECT_EQ(destination->entries[0].valueOhms, 0);
  EXPECT_EQ(destination->entries[1].valueOhms, 0);
  EXPECT_EQ(destination->entries[2].valueOhms, 0);
}

TEST(DividerCombinationsDeathTest, The1001stEntryEndsTheRunWithTheOverflowMessage) {
  auto destination = std::make_unique<DividerNetworkList>();
  auto extra = std::make_unique<DividerNetworkList>();
  destination->count = 1000;
  extra->count = 1;
  EXPECT_EXIT(appendDividerList(*destination, *extra), ::testing::ExitedWithCode(1), "");

  auto source = std::make_unique<DividerNetworkList>();
  source->count = 45;  // 45 * 46 / 2 = 1035 pairs
  for (auto& entry : source->entries) entry.valueOhms = 1;
  EXPECT_EXIT(buildDividerCombinations(*source, NetworkKind::kSeries, *destination),
              ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace rc
