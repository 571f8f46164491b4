/*
 * Checks the candidate list functions on a list of four slots, small enough to fill and overflow
 * by hand. Entries are pairs of source numbers, so the expected contents show which parts met and
 * in which order. The value formulas are tested apart from the lists, through a table of cases.
 */
#include "candidate_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace rc {
namespace {

// A part that remembers which source entries a combination was made of.
using Part = std::pair<int, int>;
using SmallList = CandidateList<Part, 4>;

SmallList listOf(std::initializer_list<Part> parts) {
  SmallList list;
  for (const Part& part : parts) store(list, part);
  return list;
}

std::vector<Part> contents(const SmallList& list) {
  return {list.filled().begin(), list.filled().end()};
}

// Keeps the first number of each part: {0, 0} as lower and {1, 1} as higher give {0, 1}.
const auto kRememberPair = [](const Part& lower, const Part& higher) {
  return Part{lower.first, higher.first};
};

TEST(CandidateList, CombinationsArePairsWithTheSecondIndexNotBelowTheFirst) {
  const SmallList source = listOf({{0, 0}, {1, 1}});
  // Starts with three stale entries that the build must replace; two parts give 2 * 3 / 2 = 3
  // pairs.
  SmallList destination = listOf({{7, 7}, {8, 8}, {9, 9}});
  buildCombinations(source, kRememberPair, destination);
  EXPECT_EQ(contents(destination), (std::vector<Part>{{0, 0}, {0, 1}, {1, 1}}));

  buildCombinations(SmallList{}, kRememberPair, destination);
  EXPECT_TRUE(destination.filled().empty());
}

TEST(CandidateList, AppendKeepsBothOrdersAndTheLastSlotIsUsable) {
  SmallList list = listOf({{1, 1}, {2, 2}});
  append(list, listOf({{3, 3}, {4, 4}}));
  EXPECT_EQ(contents(list), (std::vector<Part>{{1, 1}, {2, 2}, {3, 3}, {4, 4}}));
  // The list is exactly full here, and appending nothing must not count as an overflow.
  append(list, SmallList{});
  EXPECT_EQ(list.count, 4);
}

TEST(CandidateListDeathTest, AnEntryBeyondTheLastSlotEndsTheRunWithTheOverflowMessage) {
  SmallList full = listOf({{1, 1}, {2, 2}, {3, 3}, {4, 4}});
  // EXPECT_EXIT runs its statement in a child process, so `full` still holds four entries for the
  // next check.
  EXPECT_EXIT(store(full, Part{5, 5}), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(append(full, listOf({{5, 5}})), ::testing::ExitedWithCode(1), "");
  // Three parts give six combinations: the fifth one overflows.
  const SmallList three = listOf({{0, 0}, {1, 1}, {2, 2}});
  SmallList destination;
  EXPECT_EXIT(buildCombinations(three, kRememberPair, destination), ::testing::ExitedWithCode(1), "");
}

struct CombinedValueCase {
  const char* name;
  float (*combine)(float, float);
  float lowerIndexValue, higherIndexValue, expected;
};

class CombinedValue : public ::testing::TestWithParam<CombinedValueCase> {};

TEST_P(CombinedValue, IsRoundedFromExtendedPrecision) {
  const CombinedValueCase& c = GetParam();
  // Compared exactly, without a tolerance, so a result that is off in its last bit fails.
  EXPECT_EQ(c.combine(c.lowerIndexValue, c.higherIndexValue), c.expected);
}

// For 100 and 120 the reciprocal sum is 12000 / 220 = 600 / 11, about 54.545.
INSTANTIATE_TEST_SUITE_P(
    CandidateList, CombinedValue,
    ::testing::Values(CombinedValueCase{"reciprocal_equal_parts", reciprocalSum, 100, 100, 50},
                      CombinedValueCase{"reciprocal_rounds_once", reciprocalSum, 100, 120,
                                        static_cast<float>(600.0L / 11)},
                      // Only the lower-index part guards the division.
                      CombinedValueCase{"reciprocal_zero_lower_part", reciprocalSum, 0, 100, 0},
                      CombinedValueCase{"reciprocal_negative_lower_part", reciprocalSum, -5, 100, 0},
                      CombinedValueCase{"sum", plainSum, 100, 8200, 8300}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace rc
