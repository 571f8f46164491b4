/*
 * Checks the scanner that splits a number text into sign, digit strings and exponent, or refuses
 * it. Fixed tables cover the parts and the refusals. Generated texts then compare acceptance alone
 * with a second recognizer, which takes kExponentLimit from outside but walks the syntax by
 * itself.
 */
#include "number_text.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace rc {
namespace {

struct ScannedText {
  const char* text;
  bool negative;
  const char* integerDigits;
  const char* fractionDigits;
  int exponent;
};

// Digits stay as written, so 007 keeps its zeros, and a lone point is accepted with both digit
// strings empty. Leading zeros in the exponent do not count: 1e-0004998 gives -4998.
TEST(NumberText, SplitsATextIntoItsParts) {
  const ScannedText cases[] = {
      {"12", false, "12", "", 0},       {"+12", false, "12", "", 0},
      {"-3.3", true, "3", "3", 0},      {"5.", false, "5", "", 0},
      {".5", false, "", "5", 0},        {".", false, "", "", 0},
      {"-.", true, "", "", 0},          {"007", false, "007", "", 0},
      {"1E+03", false, "1", "", 3},     {"2.50e-1", false, "2", "50", -1},
      {".e5", false, "", "", 5},        {"1e-0004998", false, "1", "", -4998},
      {"0e4998", false, "0", "", 4998}, {"-1.5E-2", true, "1", "5", -2},
  };
  for (const ScannedText& c : cases) {
    const std::optional<NumberText> number = scanNumberText(c.text);
    ASSERT_TRUE(number.has_value()) << c.text;
    EXPECT_EQ(number->negative, c.negative) << c.text;
    EXPECT_EQ(number->integerDigits, c.integerDigits) << c.text;
    EXPECT_EQ(number->fractionDigits, c.fractionDigits) << c.text;
    EXPECT_EQ(number->exponent, c.exponent) << c.text;
  }
}

// The limit applies to the written exponent in either direction, whatever the value: 0e4999 is
// refused although it would be zero. Spaces around a number are refused too.
TEST(NumberText, TextsOutsideTheSyntaxOrTheExponentLimitAreRefused) {
  for (const char* text : {"35k",  "1,5", "0x10",   "12V",           "1e",      "1e+",       "E5",  "+",
                           "-",    "",    "1e4999", "0e4999",        "1e-4999", "1e0004999", "--1", "1..2",
                           "1e5.", "e",   "+-1",    "1e99999999999", " 1",      "1 "}) {
    EXPECT_FALSE(scanNumberText(text).has_value()) << '"' << text << '"';
  }
}

// The syntax as a state machine, written apart from the scanner.
bool isNumberText(const std::string& text) {
  enum State { kStart, kSign, kDigits, kPoint, kFraction, kE, kExponentSign, kExponent };
  State state = kStart;
  bool mantissaSeen = false;
  long exponent = 0;
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    switch (state) {
      case kStart:
        // kE stands in here for a first character that fits nowhere, and the next line refuses it;
        // the real kE is reached only after a digit or point.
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
        // The cap keeps long exponents from overflowing while they stay too large: once at 100000,
        // a further 9 gives 1000009, which is cut back to 100000.
        exponent = std::min(exponent * 10 + (c - '0'), 100000L);
        state = kExponent;
        break;
    }
    mantissaSeen = mantissaSeen || state == kDigits || state == kPoint;
  }
  // A text may not stop after a sign or an e, so "+" and "1e" fail here. The exponent's sign was
  // never stored, so the limit is on its magnitude.
  return mantissaSeen && (state == kDigits || state == kPoint || state == kFraction || state == kExponent) &&
         exponent < kExponentLimit;
}

TEST(NumberText, AgreesWithAStateMachineOfTheSyntaxOnGeneratedTexts) {
  constexpr std::string_view kAlphabet = "0123456789+-.eE,xk ";
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937_64 random(11);
  int numbers = 0;
  for (int i = 0; i < 300000; ++i) {
    std::string text(1 + random() % 8, ' ');
    for (char& c : text) c = kAlphabet.at(random() % kAlphabet.size());
    const bool valid = isNumberText(text);
    ASSERT_EQ(scanNumberText(text).has_value(), valid) << '"' << text << '"';
    numbers += valid;
  }
  EXPECT_GT(numbers, 1000);  // the generator does reach valid texts
}

}  // namespace
}  // namespace rc
