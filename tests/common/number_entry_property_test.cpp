// Number entry against independent references on many generated texts: the C library's correctly
// rounded strtold for the values, and a state machine of the syntax for what is a number at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "number_entry.hpp"

namespace rc {
namespace {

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

TEST(NumberEntryProperty, ValuesAreCorrectlyRoundedWhereTheRulesAreExact) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 200000; ++i) {
    const std::string text = exactlyConvertibleText(random);
    const std::optional<Extended> value = parseNumberText(text);
    ASSERT_TRUE(value.has_value()) << text;
    const Extended reference =
        std::strtold(text == "." || text == "+." || text == "-." ? "0" : text.c_str(), nullptr);
    ASSERT_EQ(*value, reference) << text;
    ASSERT_EQ(std::signbit(*value), text[0] == '-') << text;
  }
}

// The syntax as a state machine, written apart from the parser.
bool isNumberText(const std::string& text, long& exponent) {
  enum State { kStart, kSign, kDigits, kPoint, kFraction, kE, kExponentSign, kExponent };
  State state = kStart;
  bool mantissaSeen = false;
  exponent = 0;
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    switch (state) {
      case kStart:
        state = (c == '+' || c == '-') ? kSign : digit ? kDigits : c == '.' ? kPoint : kE;
        if (state == kE) return false;
        break;
      case kSign:
        if (!digit && c != '.') return false;
        state = digit ? kDigits : kPoint;
        break;
      case kDigits:
        if (digit) break;
        if (c == '.')
          state = kPoint;
        else if (c == 'e' || c == 'E')
          state = kE;
        else
          return false;
        break;
      case kPoint:
      case kFraction:
        if (digit)
          state = kFraction;
        else if (c == 'e' || c == 'E')
          state = kE;
        else
          return false;
        break;
      case kE:
        if (c == '+' || c == '-')
          state = kExponentSign;
        else if (digit)
          state = kExponent, exponent = c - '0';
        else
          return false;
        break;
      case kExponentSign:
      case kExponent:
        if (!digit) return false;
        exponent = std::min(exponent * 10 + (c - '0'), 100000L);
        state = kExponent;
        break;
    }
    mantissaSeen = mantissaSeen || state == kDigits || state == kPoint;
  }
  return mantissaSeen && (state == kDigits || state == kPoint || state == kFraction || state == kExponent) &&
         exponent < 4999;
}

TEST(NumberEntryProperty, EveryTextOutsideTheSyntaxIsInvalid) {
  static constexpr char kAlphabet[] = "0123456789+-.eE,xk ";
  std::mt19937_64 random(11);
  int numbers = 0;
  for (int i = 0; i < 300000; ++i) {
    std::string text(1 + random() % 8, ' ');
    for (char& c : text) c = kAlphabet[random() % (sizeof kAlphabet - 1)];
    long exponent = 0;
    const bool valid = isNumberText(text, exponent);
    if (valid && exponent > 4900) continue;  // may lie beyond the extended range, which is invalid too
    ASSERT_EQ(parseNumberText(text).has_value(), valid) << '"' << text << '"';
    numbers += valid;
  }
  EXPECT_GT(numbers, 1000);  // the generator does reach valid texts
}

}  // namespace
}  // namespace rc
