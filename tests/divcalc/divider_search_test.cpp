#include "divider_search.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "arithmetic.hpp"
#include "divider_program.hpp"

namespace rc {
namespace {

DividerNetwork baseResistor(float ohms, const char* label) {
  return {ohms, ohms, NetworkKind::kSeries, makeLabel(label)};
}

std::string resultLine(const DividerNetwork& upper, const DividerNetwork& lower,
                       const DividerPairValues& values) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  TextChannel channel;
  openChannelOnHandle(channel, ends[1], ChannelMode::kOutput);
  writeLine(channel, composeDividerResult(upper, lower, values));
  closeChannel(channel);
  ::close(ends[1]);
  char bytes[256];
  const ssize_t length = ::read(ends[0], bytes, sizeof bytes);
  ::close(ends[0]);
  return std::string(bytes, static_cast<std::size_t>(length));
}

TEST(DividerPair, OneKilohmOverOneKilohm) {
  const DividerRequest request{5, 2.5, 0.05F, 35, 0.125};
  const DividerNetwork oneK = baseResistor(1000, "1k");
  DividerPairValues values;
  EXPECT_TRUE(evaluateDividerPair(oneK, oneK, request, values));
  EXPECT_EQ(values.vo, 2.5F);
  EXPECT_EQ(values.dividerCurrent, 0.0025F);
  EXPECT_EQ(values.internalResistance, 500);
  EXPECT_EQ(values.lowerLoadedOhms, static_cast<float>(1.0L / (1.0L / 1000 + 1.0L / 35000)));
  // Current squared times the resistor, from the stored current: 6.25 mW.
  const float power = static_cast<float>(Extended{values.dividerCurrent} * values.dividerCurrent * 1000);
  EXPECT_NEAR(power, 0.00625, 1e-9);
  EXPECT_EQ(values.upperPower, power);
  EXPECT_EQ(values.lowerPower, power);
  EXPECT_EQ(resultLine(oneK, oneK, values),
            "UpperR1k LowerR1k Vo=2.500V  Voload=2.465V  Id=2.50 Ri:500.000\r\n");
}

TEST(DividerPair, PowerLimitIsStrictAndParallelNetworksUseVoltageSquared) {
  const DividerNetwork oneK = baseResistor(1000, "1k");
  const DividerNetwork parallel{500, 1000, NetworkKind::kParallel, makeLabel("(1k||1k)")};
  DividerPairValues values;
  // 10 V over 1k and 1k: about 25 mW in each resistor; a limit equal to the stored power fails.
  EXPECT_TRUE(evaluateDividerPair(oneK, oneK, {10, 5, 1, 1e6F, 1}, values));
  const float power = values.upperPower;
  EXPECT_NEAR(power, 0.025, 1e-8);
  EXPECT_FALSE(evaluateDividerPair(oneK, oneK, {10, 5, 1, 1e6F, power}, values));
  EXPECT_TRUE(evaluateDividerPair(oneK, oneK, {10, 5, 1, 1e6F, std::nextafter(power, 1.0F)}, values));
  // Parallel lower network: Vo^2 over the smaller resistor.
  EXPECT_TRUE(evaluateDividerPair(oneK, parallel, {3, 1, 1, 1e6F, 1}, values));
  EXPECT_EQ(values.lowerPower, static_cast<float>(1.0L * values.vo * values.vo / 1000));
  EXPECT_EQ(values.upperPower,
            static_cast<float>(Extended{values.dividerCurrent} * values.dividerCurrent * 1000));
  // Parallel upper network: (Vin - Vo)^2 over the smaller resistor.
  EXPECT_TRUE(evaluateDividerPair(parallel, oneK, {3, 2, 1, 1e6F, 1}, values));
  EXPECT_EQ(values.upperPower, static_cast<float>((3.0L - values.vo) * (3.0L - values.vo) / 1000));
}

TEST(DividerPair, AccuracyWindowIncludesItsBounds) {
  const DividerNetwork oneK = baseResistor(1000, "1k");
  DividerPairValues values;
  // Vo is 2.5; with Vout 2 the ratio (Vo - Vout) / Vout is exactly 0.25.
  EXPECT_TRUE(evaluateDividerPair(oneK, oneK, {5, 2, 0.25F, 1e9F, 1}, values));
  EXPECT_FALSE(evaluateDividerPair(oneK, oneK, {5, 2, 0.2499F, 1e9F, 1}, values));
  // Accuracy 0 accepts only an exact match, and a power limit of 0 nothing.
  EXPECT_FALSE(evaluateDividerPair(oneK, oneK, {5, 2.5, 0, 35, 1}, values));
  EXPECT_TRUE(evaluateDividerPair(oneK, oneK, {5, 2.5, 0, 1e30F, 1}, values));
  EXPECT_FALSE(evaluateDividerPair(oneK, oneK, {5, 2.5, 1, 35, 0}, values));
}

}  // namespace
}  // namespace rc
