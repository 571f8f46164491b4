#include "number_value.hpp"

#include <cmath>
#include <string_view>

#include "power_of_ten.hpp"

namespace rc {

namespace {

// mantissa * 10^scale; infinity when the result leaves the extended range.
Extended scaleByPowerOfTen(Extended mantissa, int scale) {
  if (mantissa == 0) return mantissa;
  if (scale >= 0) return mantissa * powerOfTen(scale);
  int divisorExponent = -scale;
  // 10^4933 and beyond are not finite; dividing in two steps still ends in a denormal or zero.
  if (divisorExponent > kLargestFinitePowerOfTen) {
    mantissa /= powerOfTen(kLargestFinitePowerOfTen);
    divisorExponent -= kLargestFinitePowerOfTen;
  }
  return mantissa / powerOfTen(divisorExponent);
}

}  // namespace

std::optional<Extended> numberValue(const NumberText& number) {
  // An overflow here makes the entry invalid; it is not a failure of the run.
  return withoutArithmeticStops([&]() -> std::optional<Extended> {
    Extended mantissa = 0;
    for (const std::string_view digits : {number.integerDigits, number.fractionDigits})
      for (const char digit : digits) mantissa = mantissa * 10 + (digit - '0');
    const int scale = number.exponent - static_cast<int>(number.fractionDigits.size());
    const Extended magnitude = scaleByPowerOfTen(mantissa, scale);
    if (std::isinf(magnitude)) return std::nullopt;
    return number.negative ? -magnitude : magnitude;
  });
}

}  // namespace rc
