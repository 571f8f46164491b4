// The value of a scanned number text in the arithmetic model.
#pragma once

#include <optional>

#include "arithmetic.hpp"
#include "number_text.hpp"

namespace rc {

// The value of `number` in the extended format; empty when it lies beyond the extended range.
//
// Rounding: the digits before and after the point form one integer, built digit by digit as
// integer * 10 + digit, each step rounded to nearest (exact while the integer is below 2^64, so
// for up to 19 significant digits). That integer is then multiplied by 10^scale, or divided by
// 10^-scale (in two divisions beyond 10^4932), scale being the exponent less the fraction digits,
// with the power of ten correctly rounded (exact up to 10^27) and the operation rounded to
// nearest. The value is therefore correctly rounded for up to 19 significant digits and a scale
// within [-27, 27]; beyond that it may lie an ulp or so away. Values below the normal range become
// denormals or zero. The sign is applied last, so a negative zero text is negative zero.
std::optional<Extended> numberValue(const NumberText& number);

}  // namespace rc
