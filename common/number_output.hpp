// Fixed-point number output. The text is that of the extended value's 18 significant digits
// (rounded to nearest, ties to even), rounded half away from zero on that digit string to the
// requested decimals, right-aligned in a minimum field width. Where the two roundings provably
// agree with one rounding of the value itself, the text is composed in one pass.
#pragma once

#include <cstdint>

#include "arithmetic.hpp"
#include "text_channel.hpp"

namespace rc {

inline constexpr int kOutputDigits = 18;
inline constexpr int kScientificExponent = 36;
// The longest text: sign, 36 integer digits, point and 18 decimals (the scientific form has 26).
inline constexpr int kFixedTextMax = 1 + kScientificExponent + 1 + kOutputDigits;

// The magnitude taken to the nearest 18 significant decimal digits (ties to even):
// d0.d1...d17 times 10^exponent, d0 not 0. Zero and denormals give no digits and exponent 0.
struct DecimalDigits {
  char digits[kOutputDigits];  // '0' to '9'
  int count;                   // 18, or 0 for zero and denormals
  int exponent;
};

DecimalDigits toDecimalDigits(Extended value);

// The text of `value` with `decimals` decimals (above 18 counts as 18), without the field width.
// Returns its length; `text` must hold kFixedTextMax bytes.
int formatFixed(Extended value, int decimals, char* text);

// The text right-aligned in a field of at least `width` characters (the calculators use widths of
// 1 to 4; a field is at most a TextLine long), as TextLine::appendFixed composes it.
void writeFixed(TextChannel& channel, Extended value, int width, int decimals);

// The references of the fast paths, for tests and benchmarks.
namespace detail {

// The digits of toDecimalDigits through the C library's exact conversion.
DecimalDigits toDecimalDigitsSlow(Extended value);

// The text of formatFixed composed in two passes, as the contract reads: the 18 digits, then the
// rounding on the digit string.
int formatFixedTwoPass(Extended value, int decimals, char* text);

}  // namespace detail

}  // namespace rc
