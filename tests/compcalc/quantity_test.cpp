#include "compcalc/model/quantity.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace compcalc {
namespace {

struct Accepted {
  const char* text;
  Unit unit;
  double value;
};

TEST(Quantity, ReadsEveryNotation) {
  const Accepted cases[] = {
      {"12", Unit::volt, 12},       {"12V", Unit::volt, 12},       {"3.3V", Unit::volt, 3.3},
      {"4k7", Unit::ohm, 4700},     {"4.7k", Unit::ohm, 4700},     {"4K7", Unit::ohm, 4700},
      {"1M", Unit::ohm, 1e6},       {"470R", Unit::ohm, 470},      {"2R2", Unit::ohm, 2.2},
      {"R47", Unit::ohm, 0.47},     {"100n", Unit::farad, 100e-9}, {"4u7", Unit::farad, 4.7e-6},
      {"4µ7", Unit::farad, 4.7e-6}, {"22pF", Unit::farad, 22e-12}, {"35kOhm", Unit::ohm, 35e3},
      {"10kΩ", Unit::ohm, 1e4},     {"1kHz", Unit::hertz, 1e3},    {"50%", Unit::fraction, 0.5},
      {"0.5", Unit::fraction, 0.5}, {"1e3", Unit::ohm, 1e3},       {"1.5e-3", Unit::ampere, 1.5e-3},
      {"125mW", Unit::watt, 0.125}, {"2ms", Unit::second, 2e-3},   {"-5", Unit::volt, -5},
      {"1m", Unit::ohm, 1e-3},      {".5", Unit::number, 0.5},     {"2.5%", Unit::fraction, 0.025},
  };
  for (const Accepted& c : cases) {
    const std::optional<double> value = parseQuantity(c.text, c.unit);
    ASSERT_TRUE(value) << c.text;
    // Exactly the double of the decimal value: a prefix is an exponent, never a rounded product.
    EXPECT_EQ(*value, c.value) << c.text;
  }
}

struct Rejected {
  const char* text;
  Unit unit;
};

TEST(Quantity, RejectsWhatIsNotOneValueOfTheUnit) {
  const Rejected cases[] = {
      {"", Unit::volt},     {"5x", Unit::volt},    {"12A", Unit::volt},     {"4k7V", Unit::ohm},
      {"k7", Unit::ohm},    {"4.7k7", Unit::ohm},  {"1e3k", Unit::ohm},     {"inf", Unit::volt},
      {"nan", Unit::volt},  {"1e999", Unit::volt}, {"+5", Unit::volt},      {"5 V", Unit::volt},
      {"2R2", Unit::farad}, {"50%", Unit::volt},   {"5k%", Unit::fraction}, {"1kk", Unit::ohm},
      {"1..2", Unit::ohm},  {"e3", Unit::ohm},     {"12VV", Unit::volt},    {"-", Unit::volt},
  };
  for (const Rejected& c : cases) EXPECT_FALSE(parseQuantity(c.text, c.unit)) << c.text;
}

TEST(Quantity, RangesNeedTwoOrderedEnds) {
  const std::optional<ValueRange> range = parseRange("10..1M", Unit::ohm);
  ASSERT_TRUE(range);
  EXPECT_EQ(range->min, 10);
  EXPECT_EQ(range->max, 1e6);
  EXPECT_TRUE(parseRange("4k7..4k7", Unit::ohm));
  for (const char* text : {"1M..10", "10", "10..", "..1M", "10..1x"}) {
    EXPECT_FALSE(parseRange(text, Unit::ohm)) << text;
  }
}

TEST(Quantity, UsageErrorsNameTheOptionAndTheText) {
  try {
    readQuantity("--vin", "5x", Unit::volt);
    FAIL();
  } catch (const UsageError& error) {
    EXPECT_EQ(error.message, "--vin: \"5x\" is not a voltage");
  }
  try {
    readValueList("--values", "1k, 2k2,zz", Unit::ohm);
    FAIL();
  } catch (const UsageError& error) {
    EXPECT_EQ(error.message, "--values: \"zz\" is not a resistance");
  }
}

TEST(Quantity, ValueListsTakeCommasBlanksAndLinesFromTextOrFile) {
  EXPECT_EQ(readValueList("--values", "1k,2k2 4k7", Unit::ohm), (std::vector<double>{1e3, 2.2e3, 4.7e3}));
  const std::string path = testing::TempDir() + "compcalc_stock.txt";
  std::ofstream(path) << "100n\r\n22n\n\n4u7,1n\n";
  EXPECT_EQ(readValueList("--cap-values", "@" + path, Unit::farad),
            (std::vector<double>{100e-9, 22e-9, 4.7e-6, 1e-9}));
  std::remove(path.c_str());
  EXPECT_THROW(readValueList("--values", "@" + path, Unit::ohm), UsageError);
  EXPECT_THROW(readValueList("--values", " , ", Unit::ohm), UsageError);
}

}  // namespace
}  // namespace compcalc
