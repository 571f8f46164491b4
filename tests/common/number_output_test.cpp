#include "number_output.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "number_output_sweep.hpp"

namespace rc {
namespace {

std::string fixed(Extended value, int decimals) {
  char text[kFixedTextMax];
  return std::string(text, static_cast<std::size_t>(formatFixed(value, decimals, text)));
}

struct FixedCase {
  Extended value;
  int decimals;
  const char* text;
};

TEST(FixedOutput, RoundsHalfAwayFromZeroOnTheDigitString) {
  const FixedCase cases[] = {
      {12, 2, "12.00"},
      {5, 2, "5.00"},
      {0.125L, 2, "0.13"},
      {-0.125L, 2, "-0.13"},
      {2.5L, 0, "3"},
      {0.5L, 0, "1"},
      {0.004L, 2, "0.00"},
      {-0.004L, 2, "-0.00"},
      {99.995F, 2, "100.00"},  // the single lies just above 99.995
      {0.005F, 2, "0.00"},     // the single lies just below 0.005
      {0.0051L, 2, "0.01"},
      {0.996L, 2, "1.00"},
      {8200, 2, "8200.00"},
      {600.0F / 11.0F, 3, "54.545"},
      {2.4647887F, 3, "2.465"},
      {0, 2, "0.00"},
      {-0.0L, 2, "-0.00"},
      {0, 0, "0"},
      {1e20F, 2, "100000002004087734000.00"},
      {1e36F, 2, "999999961690316245000000000000000000.00"},
      {0.1L, 25, "0.100000000000000000"},  // decimals above 18 count as 18
      {1.0L / 3.0L, 18, "0.333333333333333333"},
      {123456789.0L, 0, "123456789"},
      {0.00001234L, 8, "0.00001234"},
      {9.5L, 0, "10"},
      {-9.4L, 0, "-9"},
      {std::numeric_limits<Extended>::denorm_min(), 2, "0.00"},
      {-std::numeric_limits<Extended>::denorm_min(), 2, "-0.00"},
  };
  for (const FixedCase& c : cases)
    EXPECT_EQ(fixed(c.value, c.decimals), c.text) << static_cast<double>(c.value);
}

TEST(FixedOutput, UsesTheScientificFormFromExponent36) {
  EXPECT_EQ(fixed(2e36F, 2), " 1.99999992338063249E+0036");
  EXPECT_EQ(fixed(-2e36F, 0), "-1.99999992338063249E+0036");
  EXPECT_EQ(fixed(1e300L, 2), " 1.00000000000000000E+0300");
  EXPECT_EQ(fixed(std::numeric_limits<Extended>::max(), 3), " 1.18973149535723177E+4932");
}

TEST(FixedOutput, WidthIsAMinimum) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  TextChannel channel;
  openChannelOnHandle(channel, ends[1], ChannelMode::kOutput);
  writeFixed(channel, 0.5L, 4, 0);
  writeFixed(channel, 12, 3, 2);
  writeFixed(channel, -1, 6, 1);
  closeChannel(channel);
  ::close(ends[1]);
  char bytes[64] = {};
  const ssize_t length = ::read(ends[0], bytes, sizeof bytes);
  ::close(ends[0]);
  EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(length)), "   112.00  -1.0");
}

// The digits as a text such as "123456789012345678e-3", or "none e0" for zero and denormals.
std::string digitsText(const DecimalDigits& number) {
  const std::string_view digits(number.digits, static_cast<std::size_t>(number.count));
  return (digits.empty() ? "none" : std::string(digits)) + "e" + std::to_string(number.exponent);
}

// The fast conversion must agree with the C library's exact one everywhere.
TEST(DecimalDigits, FastPathMatchesTheExactLibraryConversion) {
  std::mt19937_64 random(20261222);
  std::uniform_int_distribution<int> exponent(-110, 70);  // down to the denormal singles
  for (int i = 0; i < 300000; ++i) {
    Extended value;
    switch (i % 3) {
      case 0:  // any single, as every stored value is
        value = std::ldexp(static_cast<Extended>(random() >> 40), exponent(random) - 20);
        value = static_cast<float>(value);
        break;
      case 1:  // any extended value of a broad range of magnitudes
        value = std::ldexp(static_cast<Extended>(random() | (std::uint64_t{1} << 63)), exponent(random) - 63);
        break;
      default:  // decimal-looking values with exact ties at digit 19
        value = static_cast<Extended>(random() % 10000000000000000000ULL) * 10 + 5;
        break;
    }
    ASSERT_EQ(digitsText(toDecimalDigits(value)), digitsText(detail::toDecimalDigitsSlow(value)))
        << static_cast<double>(value);
  }
}

// The digits of the two-pass reference, for the values the sweeps above feed it, against the
// C library's, on a coarser sample: the library takes a microsecond a value.
TEST(DecimalDigits, MatchTheLibraryOnAStratifiedSampleOfSingles) {
  EXPECT_EQ(test::firstDisagreement(
                std::uint64_t{1} << 20, [](std::uint64_t i) { return test::stratifiedPattern(i, 12); },
                test::digitsDisagreement),
            "");
}

TEST(FixedOutput, OnePassMatchesTheTwoPassesOnAStratifiedSampleOfSingles) {
  EXPECT_EQ(test::firstDisagreement(
                std::uint64_t{1} << 26, [](std::uint64_t i) { return test::stratifiedPattern(i, 6); },
                test::onePassDisagreement),
            "");
}

// Near every half unit of the last decimal the one pass must hand over to the two passes or agree
// with them; extended values within a few units of such ties, for every decimals count.
TEST(FixedOutput, OnePassMatchesTheTwoPassesNearDecimalTies) {
  std::mt19937_64 random(5);
  char fast[kFixedTextMax];
  char reference[kFixedTextMax];
  for (int i = 0; i < 400000; ++i) {
    const int decimals = static_cast<int>(random() % (kOutputDigits + 1));
    std::uint64_t bound = 1;
    for (int digits = 1 + static_cast<int>(random() % 17); digits > 0; --digits) bound *= 10;
    Extended value = (static_cast<Extended>(random() % bound) + 0.5L) / std::pow(10.0L, decimals);
    for (int nudge = static_cast<int>(random() % 7) - 3; nudge != 0; nudge += nudge < 0 ? 1 : -1)
      value = std::nextafter(value, nudge < 0 ? 0.0L : 1e30L);
    if (i % 2 != 0) value = -value;
    ASSERT_EQ(std::string(fast, static_cast<std::size_t>(formatFixed(value, decimals, fast))),
              std::string(reference,
                          static_cast<std::size_t>(detail::formatFixedTwoPass(value, decimals, reference))))
        << static_cast<double>(value) << " with " << decimals << " decimals";
  }
}

}  // namespace
}  // namespace rc
