// Powers of ten for number entry, from a table the compiler builds: nothing is computed or
// allocated at run time.
#pragma once

#include "arithmetic.hpp"

namespace rc {

inline constexpr int kLargestFinitePowerOfTen = 4932;

// 10 to the power `exponent` (0 or more), correctly rounded to the extended format (ties to even;
// exact up to 10^27); infinity when it lies beyond the extended range.
Extended powerOfTen(int exponent);

}  // namespace rc
