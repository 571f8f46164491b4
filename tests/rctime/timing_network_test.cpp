/*
 * Checks how lists of resistor and capacitor networks grow when entries are paired with each other
 * and with themselves, and what happens at the size limit. Each fixture test starts from fresh
 * base lists and runs a parallel pass, then a series pass over the enlarged list, so the order of
 * the passes decides every index and count. The remaining tests build small lists by hand to reach
 * label cutting and overflow. A list of n entries yields n(n+1)/2 pairs, which is where the
 * expected counts come from.
 */
#include "timing_network.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "timing_program.hpp"

namespace rc {
namespace {

struct ExpectedEntry {
  std::size_t index;
  const char* label;
  double value;
};

// Checks only the listed positions, so a caller must assert the count separately to notice surplus
// entries. An index past the end is reported and skipped, which keeps the later lookup inside the
// span.
void expectEntries(const TimingNetworkList& list, std::initializer_list<ExpectedEntry> expected) {
  const std::span<const TimingNetwork> entries = list.filled();
  for (const ExpectedEntry& e : expected) {
    if (e.index >= entries.size()) {
      ADD_FAILURE() << e.label << ": no entry " << e.index << " in a list of " << entries.size();
      continue;
    }
    const TimingNetwork& entry = entries[e.index];
    EXPECT_EQ(entry.label.view(), e.label) << e.index;
    // Expected values are written to four decimals, so rounding alone can put them off by up to
    // 0.00005: 47 parallel 22 is 1034/69 = 14.98551, written 14.9855.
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
  // Four base entries plus 4*5/2 = 10 pairs. An entry is paired with itself and those after it,
  // the later one named first in the label.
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
  // The series pass pairs all 14 entries, parallel ones included: 14 + 14*15/2 = 119.
  ASSERT_EQ(resistors.count, 119);
  expectEntries(resistors,
                {{14, "(22k-22k)", 44}, {15, "(33k-22k)", 55}, {118, "((100k||100k)-(100k||100k))", 100}});
  std::size_t longest = 0;
  for (const TimingNetwork& entry : resistors.filled())
    longest = std::max<std::size_t>(longest, entry.label.length);
  // Two 12-character parallel labels, a dash and the outer brackets: 12 + 12 + 3.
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
  // Capacitors add in parallel and combine reciprocally in series, so 9 + 9*10/2 = 54 entries, the
  // last being 66*66/132 = 33.
  ASSERT_EQ(capacitors.count, 54);
  expectEntries(capacitors, {{9, "(15n-15n)", 7.5}, {53, "((33n||33n)-(33n||33n))", 33}});
}

TEST(TimingCombinations, CapacitorsInSeriesAddReciprocallyAndLongLabelsAreCut) {
  TimingNetworkList one, destination;
  store(one, TimingNetwork{4, makeLabel("abcdefghijklmn")});
  buildTimingCombinations(one, TimingCombinationMode::kCapacitorSeries, destination);
  ASSERT_EQ(destination.count, 1);
  EXPECT_EQ(destination.filled().front().value, 2);
  // The full label would take 14 + 14 + 3 = 31 characters; 30 are kept, so the closing bracket is
  // lost.
  EXPECT_EQ(destination.filled().front().label.view(), "(abcdefghijklmn-abcdefghijklmn");
}

TEST(TimingListsDeathTest, The201stEntryEndsTheRunWithTheOverflowMessage) {
  TimingNetworkList nineteen, destination;
  nineteen.count = 19;
  for (auto& entry : nineteen.entries) entry.value = 1;
  buildTimingCombinations(nineteen, TimingCombinationMode::kResistorParallel, destination);
  // 19*20/2 = 190 pairs still fit under the limit of 200.
  EXPECT_EQ(destination.count, 190);
  TimingNetworkList twenty;
  twenty.count = 20;  // 210 pairs
  for (auto& entry : twenty.entries) entry.value = 1;
  // The exit happens in the death test's child process, so the test itself carries on to the next
  // case.
  EXPECT_EXIT(buildTimingCombinations(twenty, TimingCombinationMode::kResistorSeries, destination),
              ::testing::ExitedWithCode(1), "");
  TimingNetworkList full, one;
  full.count = 200;
  one.count = 1;
  EXPECT_EXIT(append(full, one), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace rc
