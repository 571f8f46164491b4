#include "number_value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

namespace rc {
namespace {

// The value of a whole text, which the case must make a valid one.
std::optional<Extended> valueOfText(const std::string& text) {
  const std::optional<NumberText> number = scanNumberText(text);
  if (!number) ADD_FAILURE() << "not a number text: " << text;
  return number ? numberValue(*number) : std::nullopt;
}

struct TextValue {
  const char* text;
  Extended value;
};

TEST(NumberValue, TextsHaveTheirValue) {
  const TextValue cases[] = {
      {"12", 12},          {"+12", 12},          {"-3.3", -3.3L},
      {"5.", 5},           {".5", 0.5L},         {"1e3", 1000},
      {"1E+03", 1000},     {"2.5e-1", 0.25L},    {".", 0},
      {"007", 7},          {"1e39", 1e39L},      {"0e4998", 0},
      {"1e4932", 1e4932L}, {".e5", 0},           {"12345678901234567890", 12345678901234567890.0L},
      {"0.1", 0.1L},       {"1e-3", 0.001L},     {"1e0004", 10000},
      {"1e-0004998", 0},   {"-1.5E-2", -0.015L}, {"1e-4990", 0},
  };
  for (const TextValue& c : cases) {
    const std::optional<Extended> value = valueOfText(c.text);
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_EQ(*value, c.value) << c.text;
  }
}

TEST(NumberValue, TinyValuesBecomeDenormalSingles) {
  EXPECT_EQ(static_cast<float>(*valueOfText("1e-40")), 1e-40F);
}

TEST(NumberValue, MinusZeroIsNegativeZero) {
  for (const char* text : {"-0", "-.", "-0e5", "-0.000"}) {
    const std::optional<Extended> value = valueOfText(text);
    ASSERT_TRUE(value.has_value()) << text;
    EXPECT_EQ(*value, 0) << text;
    EXPECT_TRUE(std::signbit(*value)) << text;
  }
}

TEST(NumberValue, ValuesBeyondTheExtendedRangeAreRefused) {
  for (const char* text : {"1.2e4932", "1e4933", "99999999999999999999e4920", "-1e4998"})
    EXPECT_FALSE(valueOfText(text).has_value()) << text;
}

// Within 19 significant digits and a scale of at most 10^27 every step before the last operation
// is exact, so the value must be the correctly rounded value of the text.
std::string exactlyConvertibleText(std::mt19937_64& random) {
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<std::uint64_t>(n)); };
  std::string text;
  if (pick(3) == 0) text += pick(2) ? '+' : '-';
  const int integerDigits = pick(10);
  const int fractionDigits = pick(19 - integerDigits + 1);
  for (int i = 0; i < integerDigits; ++i) text += static_cast<char>('0' + pick(10));
  if (fractionDigits > 0 || integerDigits == 0 || pick(2)) text += '.';
  for (int i = 0; i < fractionDigits; ++i) text += static_cast<char>('0' + pick(10));
  if (pick(2)) {
    // The scale is exponent - fractionDigits; keep it within [-27, 27].
    const int exponent = pick(55 - fractionDigits) - 27 + fractionDigits;
    text += pick(2) ? 'e' : 'E';
    if (exponent < 0 || pick(2)) text += exponent < 0 ? '-' : '+';
    text += std::string(static_cast<std::size_t>(pick(3)), '0') + std::to_string(std::abs(exponent));
  }
  return text;
}

// The C library's strtold rounds correctly: the reference where the rounding contract is exact.
TEST(NumberValue, IsCorrectlyRoundedWhereTheContractSaysSo) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 200000; ++i) {
    const std::string text = exactlyConvertibleText(random);
    const std::optional<Extended> value = valueOfText(text);
    ASSERT_TRUE(value.has_value()) << text;
    const Extended reference =
        std::strtold(text == "." || text == "+." || text == "-." ? "0" : text.c_str(), nullptr);
    ASSERT_EQ(*value, reference) << text;
    ASSERT_EQ(std::signbit(*value), text.front() == '-') << text;
  }
}

}  // namespace
}  // namespace rc
