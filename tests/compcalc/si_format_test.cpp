#include "compcalc/model/si_format.hpp"

#include <gtest/gtest.h>

namespace compcalc {
namespace {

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
  for (const double value : {4700.0, 1.0 / 3, 3.3e-8, 0.1 + 0.2, 1e300})
    EXPECT_EQ(std::stod(formatNumber(value)), value);
}

}  // namespace
}  // namespace compcalc
