/*
 * Checks how a frequency and a second entry, read as a high-to-low ratio or as a duty fraction,
 * become the high and low times of one period.
 */
#include "timing_program.hpp"

#include <gtest/gtest.h>

#include "arithmetic.hpp"

namespace rc {
namespace {

TEST(TimingTargets, FollowTheBuildsMeaningOfTheSecondEntry) {
  const TimingRequest ratio{1, 3, 0.02F};
  // Ratio 3 splits the period 3/4 to 1/4; these values are exact in binary, so equality is fair.
  EXPECT_EQ(highTimeTargetMs(ratio, DutyMeaning::kHighLowRatio), 0.75F);
  EXPECT_EQ(lowTimeTargetMs(ratio, DutyMeaning::kHighLowRatio), 0.25F);
  const TimingRequest duty{1, 0.75F, 0.02F};
  EXPECT_EQ(highTimeTargetMs(duty, DutyMeaning::kDutyFraction), 0.75F);
  EXPECT_EQ(lowTimeTargetMs(duty, DutyMeaning::kDutyFraction), 0.25F);
  const TimingRequest tenth{2, 0.1F, 0};
  // 0.1F is inexact, so the expected value is computed in Extended and rounded to float once, at
  // the end.
  EXPECT_EQ(highTimeTargetMs(tenth, DutyMeaning::kDutyFraction), static_cast<float>(Extended{0.1F} / 2));
  EXPECT_EQ(lowTimeTargetMs(tenth, DutyMeaning::kDutyFraction), static_cast<float>((1 - Extended{0.1F}) / 2));
}

}  // namespace
}  // namespace rc
