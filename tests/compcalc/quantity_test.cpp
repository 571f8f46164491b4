/*
 * Checks how typed quantities become doubles, from single entries through ranges to lists and
 * files of values. parseQuantity and parseRange answer with an empty optional when a text is no
 * value, while readQuantity, readRange and readValueList throw a UsageError, whose text the tests
 * compare where the wording matters. Tables of cases drive most tests, each row carrying the unit
 * it is read as, since the same letters can be accepted for one unit and refused for another. The
 * file tests write their own input in the temporary folder and remove it at the end.
 */
#include "compcalc/model/quantity.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <utility>

#include "compcalc/model/si_format.hpp"

namespace compcalc {
namespace {

// An entry that must be read, the unit it is read as, and the exact double expected.
struct Accepted {
  const char* text;
  Unit unit;
  double value;
};

// The case of a letter matters only where it changes the meaning: 4k7 and 4K7 are both 4700, but
// for ohms 1M is 1e6 and 1m is 1e-3. In an RKM code the letter is both point and prefix, so 4k7 is
// 4.7 times 1000, and R47, with nothing before the letter, is 0.47.
TEST(Quantity, ReadsEntriesAsPeopleTypeThem) {
  const Accepted cases[] = {
      // Plain numbers, exponents, units in any case, one blank before the prefix or the unit.
      {"12", Unit::volt, 12},
      {"12V", Unit::volt, 12},
      {"3.3v", Unit::volt, 3.3},
      {"5 V", Unit::volt, 5},
      {"-5", Unit::volt, -5},
      {"1e3", Unit::ohm, 1e3},
      {"4E7", Unit::ohm, 4e7},
      {"1.5e-3 A", Unit::ampere, 1.5e-3},
      {"1a", Unit::ampere, 1},
      {"96.12 µA", Unit::ampere, 96.12e-6},
      {"4.7 kΩ", Unit::ohm, 4700},
      {"4.7k Ω", Unit::ohm, 4700},
      {"4.7KOHM", Unit::ohm, 4700},
      {"35kOhm", Unit::ohm, 35e3},
      {"10kΩ", Unit::ohm, 1e4},  // the ohm sign, not the Greek letter
      {"1 ohms", Unit::ohm, 1},
      {"1M", Unit::ohm, 1e6},
      {"1meg", Unit::ohm, 1e6},
      {"1MEG", Unit::ohm, 1e6},
      {"1Megohm", Unit::ohm, 1e6},
      {"470R", Unit::ohm, 470},
      {"10mR", Unit::ohm, 0.01},
      {"1m", Unit::ohm, 1e-3},
      {"22pF", Unit::farad, 22e-12},
      {"100NF", Unit::farad, 100e-9},
      {"100nf", Unit::farad, 100e-9},
      {"10 UF", Unit::farad, 10e-6},
      {"1F", Unit::farad, 1},
      {"1mF", Unit::farad, 1e-3},
      {"38khz", Unit::hertz, 38e3},
      {"1KHz", Unit::hertz, 1e3},
      {"1M", Unit::hertz, 1e6},
      {"1mHz", Unit::hertz, 1e-3},
      {"1m", Unit::second, 1e-3},
      {"2 ms", Unit::second, 2e-3},
      {"1S", Unit::second, 1},
      {"125mW", Unit::watt, 0.125},
      {"1w", Unit::watt, 1},
      // RKM codes: a prefix or the unit's letter stands for the point.
      {"4k7", Unit::ohm, 4700},
      {"4K7", Unit::ohm, 4700},
      {"1k5", Unit::ohm, 1500},
      {"1M5", Unit::ohm, 1.5e6},
      {"1meg5", Unit::ohm, 1.5e6},
      {"2R2", Unit::ohm, 2.2},
      {"2r2", Unit::ohm, 2.2},
      {"R47", Unit::ohm, 0.47},
      {"4m7", Unit::ohm, 4.7e-3},
      {"4k7 Ω", Unit::ohm, 4700},
      {"3V3", Unit::volt, 3.3},
      {"3v3", Unit::volt, 3.3},
      {"2A5", Unit::ampere, 2.5},
      {"0W25", Unit::watt, 0.25},
      {"4n7", Unit::farad, 4.7e-9},
      {"2u2", Unit::farad, 2.2e-6},
      {"4µ7", Unit::farad, 4.7e-6},  // the micro sign
      {"4μ7", Unit::farad, 4.7e-6},  // the Greek letter
      {"4u7F", Unit::farad, 4.7e-6},
      {"2m5", Unit::second, 2.5e-3},
      // Fractions: a percentage, or a number up to 1.
      {"50%", Unit::fraction, 0.5},
      {"2.5%", Unit::fraction, 0.025},
      {"1 %", Unit::fraction, 0.01},
      {"1e1%", Unit::fraction, 0.1},
      {"0.5", Unit::fraction, 0.5},
      {"1", Unit::fraction, 1},
      {".5", Unit::number, 0.5},
  };
  for (const Accepted& c : cases) {
    const std::optional<double> value = parseQuantity(c.text, c.unit);
    // Ends the test at the first refused entry, because the value is dereferenced below. The hint
    // in the output tells why the entry was turned down.
    ASSERT_TRUE(value) << c.text << ": " << entryHint(c.text, c.unit).value_or("no hint");
    // Exactly the double of the decimal value: a prefix is an exponent, never a rounded product.
    EXPECT_EQ(*value, c.value) << c.text;
  }
}

// Ties the parser to the two printers: a value copied from a report into an option must give the
// same double. The values have few significant digits, so printing them loses nothing and exact
// equality can be asked for.
TEST(Quantity, ReadsBackWhatTheToolPrints) {
  const std::pair<double, Unit> cases[] = {
      {4700, Unit::ohm},      {1e6, Unit::ohm},         {2.2, Unit::ohm},      {96.12e-6, Unit::ampere},
      {3.301, Unit::volt},    {0.125, Unit::watt},      {22e-12, Unit::farad}, {38e3, Unit::hertz},
      {2.5e-3, Unit::second}, {0.0125, Unit::fraction},
  };
  for (const auto& [value, unit] : cases) {
    // An empty optional never equals a number, so a printed text that the parser refuses fails
    // here too.
    EXPECT_EQ(parseQuantity(formatSi(value, unit), unit), value) << formatSi(value, unit);
    // Fractions are checked only in the formatSi form, not as an RKM code.
    if (unit != Unit::fraction) {
      EXPECT_EQ(parseQuantity(rkmCode(value, unit), unit), value) << rkmCode(value, unit);
    }
  }
}

// An entry that must be refused, with the complete message the user gets.
struct Refused {
  // Printed at the start of the message; it can also be the name of a positional argument, such as
  // VALUE.
  const char* option;
  const char* text;
  Unit unit;
  const char* message;
};

// The first group gets advice because a likely meaning exists, the second only a plain refusal. 1M
// is read for ohms and hertz but refused for volts, amperes, seconds, watts and farads, where
// milli may have been meant. 1mhz is refused although 38khz is read, since in lower case the m
// could be milli or mega. One comma is taken for a decimal comma; 1,5,0 has two and gets no such
// advice.
TEST(Quantity, RefusalsNameTheOptionAndSayWhy) {
  const Refused cases[] = {
      // Entries that could mean two things, with the way to write each.
      {"--vin", "1,5", Unit::volt, "--vin: \"1,5\" has a decimal comma; write 1.5"},
      {"VALUE", "4,7k", Unit::ohm, "VALUE: \"4,7k\" has a decimal comma; write 4.7k"},
      {"--tolerance", "0,5", Unit::fraction, "--tolerance: \"0,5\" has a decimal comma; write 0.5"},
      {"--accuracy", "2", Unit::fraction, "--accuracy: 2 would be 200 %; write 2%"},
      {"--duty", "1.5", Unit::fraction, "--duty: 1.5 would be 150 %; write 1.5%"},
      {"--current-max", "1MA", Unit::ampere, "--current-max: \"1MA\": M is mega; write 1mA for milli"},
      {"--vin", "100 MV", Unit::volt, "--vin: \"100 MV\": M is mega; write 100 mV for milli"},
      {"--vout", "1M5", Unit::volt, "--vout: \"1M5\": M is mega; write 1m5 for milli"},
      {"--high", "1MEG", Unit::second, "--high: \"1MEG\": MEG is mega; write 1m for milli"},
      {"--power", "1MW", Unit::watt, "--power: \"1MW\": M is mega; write 1mW for milli"},
      {"--cap-values", "10MF", Unit::farad,
       "--cap-values: \"10MF\": M is mega; write 10uF for micro or 10mF for milli"},
      {"--frequency", "1mhz", Unit::hertz,
       "--frequency: \"1mhz\": write 1mHz for millihertz or 1MHz for megahertz"},
      {"--cap-values", "1f", Unit::farad,
       "--cap-values: \"1f\": write 1F for farads (f alone could be read as femto)"},
      {"--cap-values", "2f2", Unit::farad,
       "--cap-values: \"2f2\": write 2F2 for farads (f alone could be read as femto)"},
      // Entries that are no value of the unit.
      {"--vin", "5x", Unit::volt, "--vin: \"5x\" is not a voltage"},
      {"--vin", "", Unit::volt, "--vin: \"\" is not a voltage"},
      {"--vin", "12A", Unit::volt, "--vin: \"12A\" is not a voltage"},
      {"--vin", "12VV", Unit::volt, "--vin: \"12VV\" is not a voltage"},
      {"--vin", "3V3V", Unit::volt, "--vin: \"3V3V\" is not a voltage"},
      {"--vin", "+5", Unit::volt, "--vin: \"+5\" is not a voltage"},
      {"--vin", "-", Unit::volt, "--vin: \"-\" is not a voltage"},
      {"--vin", "inf", Unit::volt, "--vin: \"inf\" is not a voltage"},
      {"--vin", "nan", Unit::volt, "--vin: \"nan\" is not a voltage"},
      {"--vin", "1e999", Unit::volt, "--vin: \"1e999\" is not a voltage"},
      {"--vin", "1e99999999999", Unit::volt, "--vin: \"1e99999999999\" is not a voltage"},
      {"--vin", "5 ", Unit::volt, "--vin: \"5 \" is not a voltage"},
      {"--vin", " 5", Unit::volt, "--vin: \" 5\" is not a voltage"},
      {"--vin", "5  V", Unit::volt, "--vin: \"5  V\" is not a voltage"},
      {"--vin", "50%", Unit::volt, "--vin: \"50%\" is not a voltage"},
      {"--vin", "1,5,0", Unit::volt, "--vin: \"1,5,0\" is not a voltage"},
      {"VALUE", "4k7V", Unit::ohm, "VALUE: \"4k7V\" is not a resistance"},
      {"VALUE", "k7", Unit::ohm, "VALUE: \"k7\" is not a resistance"},
      {"VALUE", "4.7k7", Unit::ohm, "VALUE: \"4.7k7\" is not a resistance"},
      {"VALUE", "1k5k", Unit::ohm, "VALUE: \"1k5k\" is not a resistance"},
      {"VALUE", "1kk", Unit::ohm, "VALUE: \"1kk\" is not a resistance"},
      {"VALUE", "1e3k", Unit::ohm, "VALUE: \"1e3k\" is not a resistance"},
      {"VALUE", "e3", Unit::ohm, "VALUE: \"e3\" is not a resistance"},
      {"VALUE", "1..2", Unit::ohm, "VALUE: \"1..2\" is not a resistance"},
      {"VALUE", "4.7 k Ω", Unit::ohm, "VALUE: \"4.7 k Ω\" is not a resistance"},
      {"VALUE", "1f", Unit::ohm, "VALUE: \"1f\" is not a resistance"},
      {"--cap-values", "2R2", Unit::farad, "--cap-values: \"2R2\" is not a capacitance"},
      {"--accuracy", "5k%", Unit::fraction, "--accuracy: \"5k%\" is not a fraction or percentage"},
      {"--accuracy", "10m", Unit::fraction, "--accuracy: \"10m\" is not a fraction or percentage"},
      {"--factor", "1M", Unit::number, "--factor: \"1M\" is not a number"},
  };
  for (const Refused& c : cases) {
    // Both entry points must agree: the parser returns nothing for the same text that makes
    // readQuantity throw below.
    EXPECT_FALSE(parseQuantity(c.text, c.unit)) << c.text;
    try {
      readQuantity(c.option, c.text, c.unit);
      // Reached only if nothing was thrown, which would otherwise let the row pass.
      ADD_FAILURE() << c.text << " was read";
    } catch (const UsageError& error) {
      EXPECT_EQ(error.message, c.message);
    }
  }
}

// Without the open mode both ends are required, and they may be equal but not reversed.
TEST(Quantity, RangesNeedTwoOrderedEnds) {
  const std::optional<ValueRange> range = parseRange("10..1meg", Unit::ohm);
  ASSERT_TRUE(range);
  EXPECT_EQ(range->min, 10);
  EXPECT_EQ(range->max, 1e6);
  EXPECT_TRUE(parseRange("4k7..4k7", Unit::ohm));
  // In turn: reversed ends, no dots at all, an empty upper end, an empty lower end, and an upper
  // end that is no resistance.
  for (const char* text : {"1M..10", "10", "10..", "..1M", "10..1x"}) {
    EXPECT_FALSE(parseRange(text, Unit::ohm)) << text;
  }
}

// Where a range may be open, one empty end is 0 or infinite; both empty, or a bad end, is none.
TEST(Quantity, OpenRangesLeaveOneEndUnbounded) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const struct {
    const char* text;
    // Empty where the text must be refused.
    std::optional<std::pair<double, double>> ends;
  } cases[] = {
      {"..1k", std::pair{0.0, 1e3}},    {"1k..", std::pair{1e3, kInfinity}},
      {"10..1M", std::pair{10.0, 1e6}}, {"..", std::nullopt},
      {"..1x", std::nullopt},           {"1M..10", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<ValueRange> range = parseRange(c.text, Unit::ohm, RangeEnds::open);
    // Ends the test when one side has a range and the other has none, so that both can be
    // dereferenced below.
    ASSERT_EQ(range.has_value(), c.ends.has_value()) << c.text;
    if (range) {
      // Exact comparison works for the open upper end too, as infinity equals itself.
      EXPECT_EQ(std::pair(range->min, range->max), *c.ends) << c.text;
    }
  }
}

// Commas, blanks and tabs all separate values, and the order of the text is kept.
TEST(Quantity, ValueListsTakeCommasBlanksLinesAndUnitsAfterABlank) {
  EXPECT_EQ(readValueList("--values", "1k,2k2 4k7", Unit::ohm), (std::vector<double>{1e3, 2.2e3, 4.7e3}));
  // A word without digits is the unit of the word before it, but not across a comma.
  EXPECT_EQ(readValueList("--values", "4.7 kΩ, 10 k\t22 R47", Unit::ohm),
            (std::vector<double>{4.7e3, 10e3, 22, 0.47}));
  try {
    // One bad word refuses the whole list, and the message quotes that word alone, not the list.
    readValueList("--values", "1k, 2k2,zz", Unit::ohm);
    FAIL();
  } catch (const UsageError& error) {
    EXPECT_EQ(error.message, "--values: \"zz\" is not a resistance");
  }
  try {
    // The comma keeps kΩ from joining the 10, so it is refused as a value by itself.
    readValueList("--values", "10, kΩ", Unit::ohm);
    FAIL();
  } catch (const UsageError& error) {
    EXPECT_EQ(error.message, "--values: \"kΩ\" is not a resistance");
  }
  // Separators alone are an error, not an empty list.
  EXPECT_THROW(readValueList("--values", " , ", Unit::ohm), UsageError);
}

// The limits are 1e-24 and 1e24, both included, and apply to the magnitude, so a negative number
// is held to the same limits. Zero lies below the lower one but is let through.
TEST(Quantity, OnlyMagnitudesTheSearchesComputeWithAreRead) {
  for (const char* text : {"0", "1e-24", "-1e-24", "1e24", "1y"}) {
    const std::optional<double> parsed = parseQuantity(text, Unit::number);
    if (!parsed) continue;  // "1y": no such prefix, refused as a number before the bound
    EXPECT_EQ(readQuantity("--factor", text, Unit::number), *parsed) << text;
  }
  // Just outside each limit, then far outside, up to nearly the largest double. None may be
  // rounded to zero or clamped to the nearest limit.
  for (const char* text : {"9.99e-25", "1.01e24", "-1e25", "1e-310", "1.7976e308"}) {
    EXPECT_THROW(readQuantity("--factor", text, Unit::number), UsageError) << text;
  }
  // Each end of a range is held to the limits by itself: here the lower end is too small, and on
  // the next line the upper end is too large.
  EXPECT_THROW(readRange("--range", "1e-25..1", Unit::ohm), UsageError);
  EXPECT_THROW(readRange("--range", "1..1e25", Unit::ohm), UsageError);
  EXPECT_TRUE(readRange("--range", "1e-24..1e24", Unit::ohm).max == 1e24);
}

TEST(Quantity, ValueFilesAreBoundedInBytes) {
  // Exactly the bound is read; one byte more is refused without reading the rest.
  const std::string path = testing::TempDir() + "compcalc_large_stock.txt";
  // The sizes are 1048576 bytes, the largest file accepted, and 1048577.
  for (const std::size_t size : {std::size_t{1} << 20, (std::size_t{1} << 20) + 1}) {
    std::string content = "1k";
    // Pads the one value with blanks, which add bytes but no values, so that only the size can
    // decide the outcome.
    content.resize(size, ' ');
    // The unnamed stream is closed at the end of this statement, so the whole content is in the
    // file before it is read below.
    std::ofstream(path, std::ios::binary) << content;
    if (size == std::size_t{1} << 20) {
      EXPECT_EQ(readValueList("--values", "@" + path, Unit::ohm), std::vector<double>{1e3});
    } else {
      EXPECT_THROW(readValueList("--values", "@" + path, Unit::ohm), UsageError);
    }
  }
  std::remove(path.c_str());
}

TEST(Quantity, ValueFilesTakeCommentsToTheEndOfALine) {
  const std::string path = testing::TempDir() + "compcalc_stock.txt";
  // Covers a carriage return before the line feed, a unit after a blank, an empty line, a comma,
  // and a # directly after a value. The 0805 inside a comment must not turn up as a value.
  std::ofstream(path) << "# stock of the lab\n100n\r\n22 nF # ceramic, 0805\n\n4u7,1n#film\n";
  EXPECT_EQ(readValueList("--cap-values", "@" + path, Unit::farad),
            (std::vector<double>{100e-9, 22e-9, 4.7e-6, 1e-9}));
  // Opening the file again replaces its content, leaving a file that can be read but has only a
  // comment in it.
  std::ofstream(path) << "# nothing yet\n";
  try {
    readValueList("--values", "@" + path, Unit::ohm);
    FAIL();
  } catch (const UsageError& error) {
    EXPECT_EQ(error.message, "--values: \"@" + path + "\" holds no values");
  }
  std::remove(path.c_str());
  // The file has just been removed, so this covers a path that cannot be opened, which must be a
  // UsageError as well.
  EXPECT_THROW(readValueList("--values", "@" + path, Unit::ohm), UsageError);
}

}  // namespace
}  // namespace compcalc
