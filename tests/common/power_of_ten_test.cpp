#include "power_of_ten.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "extended_format.hpp"

namespace rc {
namespace {

// The straightforward reference: 5^n as an exact big integer, rounded bit by bit to 64 bits with
// ties to even, then 2^n placed in the exponent.
Extended powerOfTenByBigInteger(int exponent) {
  std::vector<std::uint32_t> five{1};
  for (int n = 0; n < exponent; ++n) {
    std::uint64_t carry = 0;
    for (std::uint32_t& word : five) {
      const std::uint64_t product = std::uint64_t{word} * 5 + carry;
      word = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) five.push_back(static_cast<std::uint32_t>(carry));
  }
  const auto bitAt = [&](int index) {
    return (five.at(static_cast<std::size_t>(index / 32)) >> (index % 32) & 1U) != 0;
  };
  int bitLength = static_cast<int>(five.size()) * 32;
  while (!bitAt(bitLength - 1)) --bitLength;
  const int dropped = std::max(bitLength - 64, 0);
  std::uint64_t significand = 0;
  for (int bit = bitLength - 1; bit >= dropped; --bit)
    significand = significand << 1 | (bitAt(bit) ? 1U : 0U);
  significand <<= 64 - (bitLength - dropped);
  bool sticky = false;
  for (int bit = dropped - 2; bit >= 0; --bit) sticky = sticky || bitAt(bit);
  if (dropped > 0 && bitAt(dropped - 1) && (sticky || (significand & 1U) != 0) && ++significand == 0) {
    significand = std::uint64_t{1} << 63;
    ++bitLength;
  }
  return composeExtended({significand, kExtendedExponentBias + bitLength - 1 + exponent, false});
}

TEST(PowerOfTen, MatchesTheBigIntegerReferenceAndTheLibraryOverTheWholeRange) {
  for (int exponent = 0; exponent <= kLargestFinitePowerOfTen; ++exponent) {
    const Extended power = powerOfTen(exponent);
    ASSERT_EQ(power, powerOfTenByBigInteger(exponent)) << exponent;
    // The C library's strtold rounds a decimal text correctly: a second, independent reference.
    ASSERT_EQ(power, std::strtold(("1e" + std::to_string(exponent)).c_str(), nullptr)) << exponent;
  }
}

TEST(PowerOfTen, IsInfiniteBeyondTheExtendedRange) {
  EXPECT_TRUE(std::isinf(powerOfTen(kLargestFinitePowerOfTen + 1)));
  EXPECT_TRUE(std::isinf(powerOfTen(4998)));
}

}  // namespace
}  // namespace rc
