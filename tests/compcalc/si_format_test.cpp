/*
 * Checks the text made from numbers: values with an SI prefix and unit, percentages, part codes
 * and plain numbers for scripts. Tables of exact strings pin the rounding and the choice of
 * prefix, while other tests read the text back and compare it with the value it came from.
 */
#include "compcalc/model/si_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

namespace compcalc {
namespace {

// Rounding to four digits comes before the choice of prefix: 999.96 rounds to 1000, so the text is
// "1 kΩ" and not "1000 Ω". Fractions become percentages with three decimals kept, trailing zeros
// included.
TEST(SiFormat, PrefixesUnitsAndPercentages) {
  const struct {
    double value;
    Unit unit;
    const char* text;
  } cases[] = {
      {4700, Unit::ohm, "4.7 kΩ"},
      {3.30149, Unit::volt, "3.301 V"},
      {0.125, Unit::watt, "125 mW"},
      {999.96, Unit::ohm, "1 kΩ"},
      {96.12e-6, Unit::ampere, "96.12 µA"},
      {22e-12, Unit::farad, "22 pF"},
      {1e6, Unit::ohm, "1 MΩ"},
      {0, Unit::volt, "0 V"},
      {0.0003, Unit::fraction, "0.030 %"},
      {-2.5, Unit::volt, "-2.5 V"},
      {1000, Unit::hertz, "1 kHz"},
      {0.275, Unit::number, "0.275"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatSi(c.value, c.unit), c.text) << c.value;
  EXPECT_EQ(formatPercent(0.0003, true), "+0.030 %");
  EXPECT_EQ(formatPercent(-0.0125, true), "-1.250 %");
}

// Beyond the smallest and largest prefix the number itself grows: the largest double, about
// 1.798e308, is 1.798e299 in GΩ, hence 1798 and 296 zeros.
TEST(SiFormat, ExtremeValuesAreWrittenInFullFromTheValueItself) {
  constexpr double kMax = std::numeric_limits<double>::max();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    Unit unit;
    std::string text;
  } cases[] = {
      {kMax, Unit::ohm, "1798" + std::string(296, '0') + " GΩ"},
      {-kMax, Unit::volt, "-1798" + std::string(296, '0') + " GV"},
      {1e-310, Unit::volt, "0." + std::string(297, '0') + "1 pV"},  // subnormal
      {std::numeric_limits<double>::denorm_min(), Unit::farad, "0." + std::string(311, '0') + "4941 pF"},
      {std::numeric_limits<double>::min(), Unit::watt, "0." + std::string(295, '0') + "2225 pW"},
      {1e-310, Unit::number, "0." + std::string(309, '0') + "1"},
      {kMax, Unit::number, "1798" + std::string(305, '0')},
      {999.96e-15, Unit::farad, "1 pF"},  // rounds up into the smallest prefix
      {1e-15, Unit::farad, "0.001 pF"},
      {999.96e9, Unit::ohm, "1000 GΩ"},
      {123456, Unit::number, "123500"},
      {kInf, Unit::hertz, "inf Hz"},
      {-kInf, Unit::second, "-inf s"},
      {std::nan(""), Unit::ampere, "nan A"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatSi(c.value, c.unit), c.text) << c.value;
  EXPECT_EQ(rkmCode(kMax, Unit::ohm), "1798" + std::string(296, '0') + "G");
  EXPECT_EQ(rkmCode(1e-15, Unit::farad), "0p001");
}

TEST(SiFormat, EveryPowerOfTwoReadsBackToFourDigits) {
  const std::map<std::string, int> prefixes = {{"p", -12}, {"n", -9}, {"µ", -6}, {"m", -3},
                                               {"", 0},    {"k", 3},  {"M", 6},  {"G", 9}};
  // From the smallest subnormal, 2^-1074, to the largest power of two a double holds.
  for (int exponent = -1074; exponent <= 1023; ++exponent) {
    const double value = std::ldexp(1.0, exponent);
    const std::string text = formatSi(value, Unit::ohm);
    const std::size_t space = text.find(' ');
    ASSERT_NE(space, std::string::npos) << text;
    // Ω takes more than one byte in UTF-8, so its length is measured. In "1.024 kΩ" the space is
    // at 5 and 9 - 5 - 1 - 2 leaves one byte, "k".
    const std::string prefix = text.substr(space + 1, text.size() - space - 1 - std::string("Ω").size());
    ASSERT_TRUE(prefixes.contains(prefix)) << text;
    // long double holds every double's decade, so the text's own value can be compared.
    const std::string scientific = text.substr(0, space) + "e" + std::to_string(prefixes.at(prefix));
    const long double written = std::strtold(scientific.c_str(), nullptr);
    // Four digits are off by at most half a unit in the last one, which weighs most just above
    // 1.000: 0.0005 / 1 = 5e-4.
    EXPECT_LE(std::fabs(written / value - 1), 5e-4L) << text;
  }
}

// The prefix letter stands where the decimal point would, so 4870 is 4k87; without a prefix ohms
// use R, and micro is written u.
TEST(SiFormat, PartCodes) {
  const struct {
    double value;
    Unit unit;
    const char* code;
  } cases[] = {
      {4700, Unit::ohm, "4k7"},      {470, Unit::ohm, "470R"},     {2.2, Unit::ohm, "2R2"},
      {1e6, Unit::ohm, "1M"},        {10000, Unit::ohm, "10k"},    {4870, Unit::ohm, "4k87"},
      {100e-9, Unit::farad, "100n"}, {4.7e-6, Unit::farad, "4u7"}, {22e-12, Unit::farad, "22p"},
      {1.5e-9, Unit::farad, "1n5"},  {1e3, Unit::ohm, "1k"},       {2.2e9, Unit::ohm, "2G2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rkmCode(c.value, c.unit), c.code) << c.value;
    // A code reads back as the value it names.
    EXPECT_EQ(parseQuantity(rkmCode(c.value, c.unit), c.unit), c.value) << c.code;
  }
}

TEST(SiFormat, NumbersForScriptsReadBackExactly) {
  // The comparison is exact on purpose: 0.1 + 0.2 needs 17 significant digits to differ from 0.3
  // when read back.
  for (const double value : {4700.0, 1.0 / 3, 3.3e-8, 0.1 + 0.2, 1e300})
    EXPECT_EQ(std::stod(formatNumber(value)), value);
}

}  // namespace
}  // namespace compcalc
