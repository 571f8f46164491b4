#include "timing_search.hpp"

#include <gtest/gtest.h>

namespace rc {
namespace {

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
