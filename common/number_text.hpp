// The syntax of a number text, apart from its value: a scanner that splits the text into its parts
// without any floating-point arithmetic.
#pragma once

#include <optional>
#include <string_view>

namespace rc {

// Written exponents must lie strictly between -4999 and 4999.
inline constexpr int kExponentLimit = 4999;

// The parts of a number text: optional sign, a mantissa of digits with an optional point (at least
// one digit or the point), an optional exponent (E or e, optional sign, digits).
struct NumberText {
  bool negative;
  std::string_view integerDigits;   // the digits before the point, maybe none
  std::string_view fractionDigits;  // the digits after the point, maybe none
  int exponent;                     // the written exponent, 0 when there is none
};

// The parts of `text`, which must be a number text as a whole; empty when it is not one or its
// exponent lies outside the limit.
std::optional<NumberText> scanNumberText(std::string_view text);

}  // namespace rc
