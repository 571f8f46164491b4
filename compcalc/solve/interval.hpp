// Closed intervals of doubles with outward rounding, so the interval of a result holds the exact
// result of any values inside the operands' intervals: + - * / move a bound one step
// (std::nextafter) outward when their exact rounding error says the bound was rounded inward;
// library functions (exp, log, pow, sqrt), within one unit in the last place, always take a step.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace compcalc::solve {

struct Interval {
  double lo = 0;
  double hi = 0;

  static Interval point(double value) { return {value, value}; }
  static Interval entire() {
    return {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  }
  bool contains(double value) const { return lo <= value && value <= hi; }
  bool positive() const { return lo > 0; }
  bool negative() const { return hi < 0; }
  bool excludesZero() const { return lo > 0 || hi < 0; }
};

inline double down(double value) {
  return std::nextafter(value, -std::numeric_limits<double>::infinity());
}
inline double up(double value) {
  return std::nextafter(value, std::numeric_limits<double>::infinity());
}

// outward - [lo, hi] of rounded results widened by a step on each side; a NaN bound (0·∞, ∞ - ∞)
// becomes the infinite one.
inline Interval outward(double lo, double hi) {
  return {std::isnan(lo) ? -std::numeric_limits<double>::infinity() : down(lo),
          std::isnan(hi) ? std::numeric_limits<double>::infinity() : up(hi)};
}

// A rounded result moved one step towards the exact one when its rounding `error` (exact minus
// rounded, or anything of that sign) says it lies there; an exact result stays, so that the
// interval of an exact 0 or 1 stays a point. Overflowed and NaN results take outward's steps.
inline double lower(double rounded, double error) {
  if (!std::isfinite(rounded))
    return std::isnan(rounded) ? -std::numeric_limits<double>::infinity() : down(rounded);
  return error < 0 ? down(rounded) : rounded;
}
inline double upper(double rounded, double error) {
  if (!std::isfinite(rounded))
    return std::isnan(rounded) ? std::numeric_limits<double>::infinity() : up(rounded);
  return error > 0 ? up(rounded) : rounded;
}

// The rounding errors of + * / by the error-free transformations (Knuth's two-sum, the fused
// multiply-add), exact for finite results without underflow; an underflowing product or quotient
// reports no error, so those take one step either way.
inline double sumError(double a, double b, double s) {
  const double bb = s - a;
  return (a - (s - bb)) + (b - bb);
}
inline double productError(double a, double b, double p) {
  const double e = std::fma(a, b, -p);
  return std::fabs(p) < std::numeric_limits<double>::min() && e == 0 && p != 0 ? 1 : e;
}

inline Interval operator+(Interval a, Interval b) {
  const double lo = a.lo + b.lo;
  const double hi = a.hi + b.hi;
  return {lower(lo, sumError(a.lo, b.lo, lo)), upper(hi, sumError(a.hi, b.hi, hi))};
}
inline Interval operator-(Interval a) {
  return {-a.hi, -a.lo};
}
inline Interval operator-(Interval a, Interval b) {
  return a + -b;
}

// The product or quotient of two ends with its error sign.
struct Rounded {
  double value;
  double error;
};

template <class Combine>
Interval fromEnds(Interval a, Interval b, Combine combine) {
  const Rounded r[] = {combine(a.lo, b.lo), combine(a.lo, b.hi), combine(a.hi, b.lo), combine(a.hi, b.hi)};
  // 0·∞ is NaN; take it as unbounded.
  for (const Rounded& x : r) {
    if (std::isnan(x.value)) return Interval::entire();
  }
  const auto byValue = [](const Rounded& x, const Rounded& y) { return x.value < y.value; };
  const Rounded& min = *std::min_element(r, r + 4, byValue);
  const Rounded& max = *std::max_element(r, r + 4, byValue);
  // Equal rounded values may carry errors of both signs; take each end's worst.
  double lo = lower(min.value, min.error);
  double hi = upper(max.value, max.error);
  for (const Rounded& x : r) {
    if (x.value == min.value) lo = std::min(lo, lower(x.value, x.error));
    if (x.value == max.value) hi = std::max(hi, upper(x.value, x.error));
  }
  return {lo, hi};
}

inline Interval operator*(Interval a, Interval b) {
  return fromEnds(a, b, [](double x, double y) {
    const double p = x * y;
    return Rounded{p, std::isfinite(p) ? productError(x, y, p) : 0};
  });
}

// a / b for b without 0; the caller rules out a b holding 0.
inline Interval operator/(Interval a, Interval b) {
  return fromEnds(a, b, [](double x, double y) {
    const double q = x / y;
    if (!std::isfinite(q)) return Rounded{q, 0};
    // x - q·y exactly; the exact quotient is q + (x - q·y)/y.
    const double remainder = std::fma(-q, y, x);
    const bool underflow = std::fabs(q) < std::numeric_limits<double>::min() && q != 0;
    return Rounded{q, underflow ? 1 : (y > 0 ? remainder : -remainder)};
  });
}

// hull - the smallest interval holding both.
inline Interval hull(Interval a, Interval b) {
  return {std::min(a.lo, b.lo), std::max(a.hi, b.hi)};
}

// intersect - both facts at once; each interval holds the exact value, so their overlap does too.
inline Interval intersect(Interval a, Interval b) {
  return {std::max(a.lo, b.lo), std::min(a.hi, b.hi)};
}

// Monotone increasing functions map ends to ends.
template <class Function>
Interval increasing(Interval a, Function f) {
  return outward(f(a.lo), f(a.hi));
}

}  // namespace compcalc::solve
