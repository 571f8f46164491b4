#pragma once

#include "arithmetic.hpp"

namespace rc {

// 10 to the power `exponent` (0 or more), correctly rounded to the extended format (exact up to
// 10^27); infinity when it lies beyond the extended range.
Extended powerOfTen(int exponent);

}  // namespace rc
