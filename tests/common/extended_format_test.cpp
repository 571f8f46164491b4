/*
 * Checks the split of an extended value into sign, exponent and significand, and the way back,
 * against one table of known layouts. Composing starts from the table's parts, not from the
 * decomposed ones, so errors in the two directions cannot cancel out.
 */
#include "extended_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace rc {
namespace {

struct ValueParts {
  Extended value;
  std::uint64_t significand;
  int biasedExponent;
  bool negative;
};

constexpr std::uint64_t kLeadingBit = std::uint64_t{1} << 63;

TEST(ExtendedFormat, DecomposesAndComposesEveryKindOfValue) {
  using Limits = std::numeric_limits<Extended>;
  // The leading bit is stored explicitly: 0.75 is 1.5 * 2^-1, so its top two bits are set and its
  // exponent is one below the bias. Zeros and denormals have exponent 0.
  const ValueParts cases[] = {
      {1, kLeadingBit, kExtendedExponentBias, false},
      {-2, kLeadingBit, kExtendedExponentBias + 1, true},
      {0.75L, kLeadingBit | kLeadingBit >> 1, kExtendedExponentBias - 1, false},
      {0, 0, 0, false},
      {-0.0L, 0, 0, true},
      {Limits::denorm_min(), 1, 0, false},
      {Limits::min(), kLeadingBit, 1, false},
      {Limits::max(), ~std::uint64_t{0}, kExtendedMaxFiniteExponent, false},
      {-Limits::infinity(), kLeadingBit, kExtendedSpecialExponent, true},
  };
  for (const ValueParts& c : cases) {
    const ExtendedParts parts = decomposeExtended(c.value);
    EXPECT_EQ(parts.significand, c.significand) << static_cast<double>(c.value);
    EXPECT_EQ(parts.biasedExponent, c.biasedExponent) << static_cast<double>(c.value);
    EXPECT_EQ(parts.negative, c.negative) << static_cast<double>(c.value);
    const Extended composed = composeExtended({c.significand, c.biasedExponent, c.negative});
    // -0.0 == 0.0 holds, so only signbit shows a lost sign.
    EXPECT_TRUE(composed == c.value && std::signbit(composed) == std::signbit(c.value))
        << static_cast<double>(c.value);
  }
}

}  // namespace
}  // namespace rc
