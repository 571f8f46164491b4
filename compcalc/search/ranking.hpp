// The ranking orders of every search and the candidate they rank before it becomes a Result.
#pragma once

#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>

namespace compcalc {

// --rank: which comes first among the candidates inside the acceptance window.
enum class RankOrder {
  simple,  // parts, distinct values, worst error, values outside --prefer, series, impedance, values
  error,   // worst error, parts, distinct values, values outside --prefer, series, impedance, values
  // The raw worst error, then the values: the walk for the best reachable worst case, whose bound
  // need not take in the whole step of the kept candidates.
  reachable,
};

// The resolution the output shows a worst error at: 0.001 percentage points.
inline constexpr double kErrorResolution = 1e-5;

// How far the step boundaries sit below the half steps, in steps. Worst errors that a series and a
// tolerance give exactly tend to fall on decimal half steps (0.0125 %); moved off them by 1e-11, a
// boundary splits two errors equal but for rounding noise (a few ulps, below 1e-15 for errors below
// 100 %) only when one lies within 1e-15 of it.
inline constexpr double kStepGuard = 1e-6;

// errorStep - the worst error in steps of kErrorResolution, rounded to nearest: the boundary between
// steps q and q + 1 lies at (q + 0.5 - kStepGuard) steps. Errors from 0 to 1e9 (a candidate whose
// output can be told from nothing stays far below), where the steps are exact integers in a double.
inline double errorStep(double worstError) {
  assert(worstError >= 0 && worstError <= 1e9);
  return std::floor(worstError / kErrorResolution + (0.5 - kStepGuard));
}

// largestErrorOfStep - an error at least as large as every error whose step is at most `step`:
// below (step + 0.5 + kStepGuard) steps, with another guard for the rounding of the product.
inline double largestErrorOfStep(double step) {
  return (step + 0.5 + 2 * kStepGuard) * kErrorResolution;
}

// The resolution of the impedance key: distances in the natural logarithm within a millionth tie,
// and the values decide.
inline constexpr double kImpedanceResolution = 1e-6;

// impedanceStep - |ln(figure/target)| in steps of kImpedanceResolution, the target positive and
// finite; a figure of 0 or infinity (an output lost in rounding) is as far as a double goes.
inline double impedanceStep(double figure, double target) {
  assert(target > 0 && std::isfinite(target));
  if (!(figure > 0 && std::isfinite(figure))) return std::numeric_limits<double>::max();
  return std::floor(std::fabs(std::log(figure / target)) / kImpedanceResolution + 0.5);
}

// The ranking key, compared field by field in the order a RankOrder gives.
struct RankKey {
  double worstError = 0;  // the raw worst error: what the windows are cut to
  double errorStep = 0;   // errorStep(worstError)
  int partCount = 0;      // every part of every network
  int distinctValues = 0;
  int outsidePreferred = 0;  // distinct values not on the --prefer list
  // How many distinct values are first found in each series, 4 bits a series from E3 (lowest) to
  // none (highest): compared as a number, the candidate whose rarest values are fewer wins. At most
  // 9 distinct values (three networks of three parts) fit the 4 bits.
  std::uint32_t seriesMix = 0;
  double impedanceStep = 0;        // the distance from the impedance target
  std::array<double, 3> values{};  // the networks' values in layout order; unused ones 0
};

// before - whether `a` ranks before `b` under `order`.
inline bool before(RankOrder order, const RankKey& a, const RankKey& b) {
  const auto later = [](const RankKey& k) {
    return std::tie(k.outsidePreferred, k.seriesMix, k.impedanceStep, k.values);
  };
  if (order == RankOrder::reachable)
    return std::tie(a.worstError, a.values) < std::tie(b.worstError, b.values);
  if (order == RankOrder::simple) {
    return std::tuple_cat(std::tie(a.partCount, a.distinctValues, a.errorStep), later(a)) <
           std::tuple_cat(std::tie(b.partCount, b.distinctValues, b.errorStep), later(b));
  }
  return std::tuple_cat(std::tie(a.errorStep, a.partCount, a.distinctValues), later(a)) <
         std::tuple_cat(std::tie(b.errorStep, b.partCount, b.distinctValues), later(b));
}

// A candidate as a search ranks it: its key and the indices of its networks in their lists, in
// layout order.
struct Candidate {
  RankKey key;
  std::array<std::uint32_t, 3> index{};
};

struct CandidateBefore {
  RankOrder order = RankOrder::simple;
  bool operator()(const Candidate& a, const Candidate& b) const { return before(order, a.key, b.key); }
};

}  // namespace compcalc
