#include "timing_network.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "timing_program.hpp"

namespace rc {
namespace {

struct ExpectedEntry {
  int index;
  const char* label;
  double value;
};

void expectEntries(const TimingNetworkList& list, std::initializer_list<ExpectedEntry> expected) {
  for (const ExpectedEntry& e : expected) {
    const TimingNetwork& entry = list.entries[static_cast<std::size_t>(e.index)];
    EXPECT_EQ(entry.label.view(), e.label) << e.index;
    EXPECT_NEAR(entry.value, e.value, 5e-5) << e.label;
  }
}

class TimingLists : public ::testing::Test {
 protected:
  void SetUp() override { fillTimingBaseLists(resistors, capacitors); }
  TimingNetworkList resistors, capacitors, scratch;
};

TEST_F(TimingLists, ResistorPassesGive10ParallelThen105SeriesNetworks) {
  extendTimingList(resistors, TimingCombinationMode::kResistorParallel, scratch);
  ASSERT_EQ(resistors.count, 14);
  expectEntries(resistors, {{4, "(22k||22k)", 11},
                            {5, "(33k||22k)", 13.2},
                            {6, "(47k||22k)", 14.9855},
                            {7, "(100k||22k)", 18.0328},
                            {8, "(33k||33k)", 16.5},
                            {9, "(47k||33k)", 19.3875},
                            {10, "(100k||33k)", 24.8120},
                            {11, "(47k||47k)", 23.5},
                            {12, "(100k||47k)", 31.9728},
                            {13, "(100k||100k)", 50}});
  extendTimingList(resistors, TimingCombinationMode::kResistorSeries, scratch);
  ASSERT_EQ(resistors.count, 119);
  expectEntries(resistors,
                {{14, "(22k-22k)", 44}, {15, "(33k-22k)", 55}, {118, "((100k||100k)-(100k||100k))", 100}});
  std::size_t longest = 0;
  for (int i = 0; i < resistors.count; ++i)
    longest = std::max<std::size_t>(longest, resistors.entries[i].label.length);
  EXPECT_EQ(longest, 27U);
}

TEST_F(TimingLists, CapacitorPassesGive6ParallelThen45SeriesNetworks) {
  extendTimingList(capacitors, TimingCombinationMode::kCapacitorParallel, scratch);
  ASSERT_EQ(capacitors.count, 9);
  expectEntries(capacitors, {{3, "(15n||15n)", 30},
                             {4, "(22n||15n)", 37},
                             {5, "(33n||15n)", 48},
                             {6, "(22n||22n)", 44},
                             {7, "(33n||22n)", 55},
                             {8, "(33n||33n)", 66}});
  extendTimingList(capacitors, TimingCombinationMode::kCapacitorSeries, scratch);
  ASSERT_EQ(capacitors.count, 54);
  expectEntries(capacitors, {{9, "(15n-15n)", 7.5}, {53, "((33n||33n)-(33n||33n))", 33}});
}

TEST_F(TimingLists, SmallSourcesAndLongLabels) {
  TimingNetworkList empty, destination;
  destination.count = 3;
  destination.entries[150].value = 9;
  buildTimingCombinations(empty, TimingCombinationMode::kResistorSeries, destination);
  EXPECT_EQ(destination.count, 0);
  EXPECT_EQ(destination.entries[150].value, 0);

  TimingNetworkList one;
  one.entries[0] = {4, makeLabel("abcdefghijklmn")};
  one.count = 1;
  buildTimingCombinations(one, TimingCombinationMode::kCapacitorSeries, destination);
  ASSERT_EQ(destination.count, 1);
  EXPECT_EQ(destination.entries[0].value, 2);
  EXPECT_EQ(destination.entries[0].label.view(), "(abcdefghijklmn-abcdefghijklmn");

  TimingNetworkList nineteen;
  nineteen.count = 19;
  for (auto& entry : nineteen.entries) entry.value = 1;
  buildTimingCombinations(nineteen, TimingCombinationMode::kResistorParallel, destination);
  EXPECT_EQ(destination.count, 190);

  appendTimingList(destination, empty);
  EXPECT_EQ(destination.count, 190);
}

TEST(TimingListsDeathTest, The201stEntryEndsTheRunWithTheOverflowMessage) {
  TimingNetworkList twenty, destination;
  twenty.count = 20;
  for (auto& entry : twenty.entries) entry.value = 1;
  EXPECT_EXIT(buildTimingCombinations(twenty, TimingCombinationMode::kResistorSeries, destination),
              ::testing::ExitedWithCode(1), "");
  TimingNetworkList full, one;
  full.count = 200;
  one.count = 1;
  EXPECT_EXIT(appendTimingList(full, one), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace rc
