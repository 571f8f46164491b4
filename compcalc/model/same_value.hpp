// When two part or network values are one value.
#pragma once

#include <algorithm>
#include <cmath>

namespace compcalc {

// Values equal to 1e-12 relative are one value. The same value reaches the program by different
// roads: parsed from "4k7" or "4700", taken from a series table, or summed and paralleled from
// up to three parts; each road rounds a few times by at most 2^-53 (1.1e-16) relative, so their
// results differ by well under 1e-14. 1e-12 keeps a hundredfold margin over that and still tells
// apart any two values a person writes with up to 12 significant digits, which the looser 1e-9
// that the bill-of-materials lists used would merge.
inline constexpr double kSameValueTolerance = 1e-12;

// sameValue - whether `a` and `b` (positive) are one value.
inline bool sameValue(double a, double b) {
  return std::fabs(a - b) <= kSameValueTolerance * std::max(a, b);
}

}  // namespace compcalc
