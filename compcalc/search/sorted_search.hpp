// Binary search in a sorted list, started from where the previous search ended.
#pragma once

#include <algorithm>
#include <cstddef>

#include "compcalc/model/quantity.hpp"

namespace compcalc {

// How much a search widens an analytic window before the binary search; every candidate inside is
// then evaluated exactly, so the rounding of the window can only add candidates, never lose one.
inline constexpr double kWindowSlack = 1e-9;

// widened - `window` widened by kWindowSlack of itself at each end (positive ends).
inline ValueRange widened(const ValueRange& window) {
  return ValueRange{window.min * (1 - kWindowSlack), window.max * (1 + kWindowSlack)};
}

// gallopingBound - the index std::lower_bound (or, with `upper`, std::upper_bound) gives for `value`
// in `sorted`, found by doubling steps from `hint` and a binary search within the last step. A
// search whose answer is d places from the hint costs about 2·log2(d) comparisons instead of
// log2(n), and the windows of consecutive upper networks lie close together.
template <class Sorted>
std::size_t gallopingBound(const Sorted& sorted, std::size_t hint, double value, bool upper) {
  const auto before = [&](std::size_t i) { return upper ? !(value < sorted[i]) : sorted[i] < value; };
  const std::size_t n = sorted.size();
  std::size_t low = 0;
  std::size_t high = n;  // the answer lies in [low, high]
  hint = std::min(hint, n);
  if (hint < n && before(hint)) {
    // Forward: sorted[hint] is before the answer.
    std::size_t step = 1;
    low = hint + 1;
    while (low + step - 1 < n && before(low + step - 1)) {
      low += step;
      step *= 2;
    }
    high = std::min(n, low + step - 1);
  } else {
    // Backward: the answer is at or before the hint.
    std::size_t step = 1;
    high = hint;
    while (high >= step && !before(high - step)) {
      high -= step;
      step *= 2;
    }
    low = high >= step ? high - step + 1 : 0;
  }
  // Bisect [low, high): the answer is its first index not before `value`.
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (before(middle)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

// boundOf - gallopingBound over exact values that are costly to work out: `sorted` gives value(i)
// and its cell, valueFloor(i) <= value(i) <= valueCeiling(i), both never falling with i. The
// ceilings find the first index whose value can reach `value`; of the few after it whose cell
// holds `value`, the exact values decide.
template <class Sorted>
std::size_t boundOf(const Sorted& sorted, std::size_t hint, double value, bool upper) {
  struct Ceilings {
    const Sorted* sorted;
    std::size_t size() const { return sorted->size(); }
    double operator[](std::size_t i) const { return sorted->valueCeiling(i); }
  };
  std::size_t i = gallopingBound(Ceilings{&sorted}, hint, value, upper);
  const auto before = [&](double x) { return upper ? !(value < x) : x < value; };
  while (i < sorted.size() && before(sorted.valueFloor(i)) && before(sorted.value(i))) ++i;
  return i;
}

}  // namespace compcalc
