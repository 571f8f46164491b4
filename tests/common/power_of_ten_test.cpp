#include "power_of_ten.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace rc {
namespace {

// The C library's strtold rounds a decimal text correctly: the reference for every power.
TEST(PowerOfTen, IsCorrectlyRoundedOverTheWholeRange) {
  for (int exponent = 0; exponent <= 4932; ++exponent) {
    const std::string text = "1e" + std::to_string(exponent);
    ASSERT_EQ(powerOfTen(exponent), std::strtold(text.c_str(), nullptr)) << exponent;
  }
}

TEST(PowerOfTen, IsInfiniteBeyondTheExtendedRange) {
  EXPECT_TRUE(std::isinf(powerOfTen(4933)));
  EXPECT_TRUE(std::isinf(powerOfTen(4998)));
}

}  // namespace
}  // namespace rc
