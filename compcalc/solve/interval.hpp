// Closed intervals of doubles with outward rounding: every bound computed is moved one step
// further out (std::nextafter), so the interval of a result holds the exact result of any values
// inside the operands' intervals. The operations' own rounding is within half a unit (+ - * / sqrt)
// or one unit (exp, log, pow of the C library) in the last place, which one step covers.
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

// outward - [lo, hi] of exact results widened by a step on each side; a NaN bound (0·∞) becomes
// the infinite one.
inline Interval outward(double lo, double hi) {
  return {std::isnan(lo) ? -std::numeric_limits<double>::infinity() : down(lo),
          std::isnan(hi) ? std::numeric_limits<double>::infinity() : up(hi)};
}

inline Interval operator+(Interval a, Interval b) {
  return outward(a.lo + b.lo, a.hi + b.hi);
}
inline Interval operator-(Interval a) {
  return {-a.hi, -a.lo};
}
inline Interval operator-(Interval a, Interval b) {
  return outward(a.lo - b.hi, a.hi - b.lo);
}

inline Interval operator*(Interval a, Interval b) {
  const double p[] = {a.lo * b.lo, a.lo * b.hi, a.hi * b.lo, a.hi * b.hi};
  // 0·∞ is NaN; std::min/max would keep or drop it by position, so take it as unbounded.
  for (const double v : p) {
    if (std::isnan(v)) return Interval::entire();
  }
  return outward(*std::min_element(p, p + 4), *std::max_element(p, p + 4));
}

// a / b for b without 0; the caller rules out a b holding 0.
inline Interval operator/(Interval a, Interval b) {
  const double q[] = {a.lo / b.lo, a.lo / b.hi, a.hi / b.lo, a.hi / b.hi};
  for (const double v : q) {
    if (std::isnan(v)) return Interval::entire();
  }
  return outward(*std::min_element(q, q + 4), *std::max_element(q, q + 4));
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
