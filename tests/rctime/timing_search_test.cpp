#include "timing_search.hpp"

#include <gtest/gtest.h>

#include "timing_program.hpp"

namespace rc {
namespace {

TEST(TimingTargets, FollowTheBuildsMeaningOfTheSecondEntry) {
  const TimingRequest ratio{1, 3, 0.02F};
  EXPECT_EQ(highTimeTargetMs(ratio, DutyMeaning::kHighLowRatio), 0.75F);
  EXPECT_EQ(lowTimeTargetMs(ratio, DutyMeaning::kHighLowRatio), 0.25F);
  const TimingRequest duty{1, 0.75F, 0.02F};
  EXPECT_EQ(highTimeTargetMs(duty, DutyMeaning::kDutyFraction), 0.75F);
  EXPECT_EQ(lowTimeTargetMs(duty, DutyMeaning::kDutyFraction), 0.25F);
  const TimingRequest tenth{2, 0.1F, 0};
  EXPECT_EQ(highTimeTargetMs(tenth, DutyMeaning::kDutyFraction), static_cast<float>(Extended{0.1F} / 2));
  EXPECT_EQ(lowTimeTargetMs(tenth, DutyMeaning::kDutyFraction), static_cast<float>((1 - Extended{0.1F}) / 2));
}

TEST(TimingPair, TheRcTimeUsesTheExtendedFactor) {
  EXPECT_NE(kRcTimeFactor, static_cast<Extended>(0.41F));
  EXPECT_NE(kRcTimeFactor, static_cast<Extended>(0.41));
  const TimingNetwork resistor{22, makeLabel("22k")};
  const TimingNetwork capacitor{55, makeLabel("(33n||22n)")};
  const float time = candidateMs(resistor, capacitor);
  EXPECT_EQ(time, static_cast<float>(0.41L * 22 * 55 / 1000));
  // Relative error 0.0078: inside a band of 0.02, outside one of 0.015.
  EXPECT_TRUE(meetsTarget(time, {SignalHalf::kHigh, 0.5F, 0.02F}));
  EXPECT_FALSE(meetsTarget(time, {SignalHalf::kHigh, 0.5F, 0.015F}));
  // An error of exactly half the accuracy is accepted; accuracy 0 needs an exact match.
  EXPECT_TRUE(meetsTarget(0.75F, {SignalHalf::kHigh, 0.5F, 1}));
  EXPECT_TRUE(meetsTarget(time, {SignalHalf::kLow, time, 0}));
  EXPECT_FALSE(meetsTarget(time, {SignalHalf::kLow, time, -0.001F}));
}

}  // namespace
}  // namespace rc
