/*
 * Flattens the passing results of all requirements into one model whose choices refer to part
 * values by index. It runs in two passes, because an index is final only once the values of every
 * requirement have been gathered, sorted and merged. Requirements and choices keep the order of
 * the input, so a position in the model also finds its result in `passing`.
 */
#include "compcalc/bom/candidates.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace compcalc {
namespace {

// The distinct values among `values`, ascending, near-equal ones merged into the first.
std::vector<double> distinctValues(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::vector<double> distinct;
  for (const double value : values) {
    // Compared with the first value of its group, not the previous one, so a long run of close
    // values cannot drift into one.
    if (distinct.empty() || !samePartValue(distinct.back(), value)) distinct.push_back(value);
  }
  return distinct;
}

// The index of `value` in `distinct`, which holds it (to 1e-9 relative).
std::size_t indexOf(const std::vector<double>& distinct, double value) {
  auto at = std::lower_bound(distinct.begin(), distinct.end(), value);
  // A value slightly above the one it was merged into lands one place too far: with 4700 and 5100
  // held, 4700.000001 finds 5100 and steps back to 4700. Past the last element the step is needed
  // too, so `distinct` must not be empty.
  if (at == distinct.end() || (at != distinct.begin() && !samePartValue(*at, value))) --at;
  assert(samePartValue(*at, value));
  return static_cast<std::size_t>(at - distinct.begin());
}

}  // namespace

BoardCandidates buildCandidates(const std::vector<std::vector<Result>>& passing,
                                const PreferredValues& prefer) {
  BoardCandidates board;
  std::vector<double> resistors;
  std::vector<double> capacitors;
  for (const std::vector<Result>& results : passing) {
    for (const Result& result : results) {
      resistors.insert(resistors.end(), result.resistorValues.begin(), result.resistorValues.end());
      capacitors.insert(capacitors.end(), result.capacitorValues.begin(), result.capacitorValues.end());
    }
  }
  board.resistorValues = distinctValues(std::move(resistors));
  board.capacitorValues = distinctValues(std::move(capacitors));
  for (const double value : board.resistorValues)
    board.model.resistorPreferred.push_back(prefer.contains(value));
  for (const double value : board.capacitorValues)
    board.model.capacitorPreferred.push_back(prefer.contains(value));
  for (const std::vector<Result>& results : passing) {
    // Added even when `results` is empty, which keeps the requirement numbers in step with
    // `passing`.
    BomRequirement& requirement = board.model.requirements.emplace_back();
    for (const Result& result : results) {
      BomChoice& choice = requirement.choices.emplace_back();
      for (const double value : result.resistorValues) {
        choice.resistorValues.push_back(indexOf(board.resistorValues, value));
      }
      for (const double value : result.capacitorValues) {
        choice.capacitorValues.push_back(indexOf(board.capacitorValues, value));
      }
      choice.partCount = result.partCount;
      choice.worstError = result.worstError;
    }
  }
  return board;
}

}  // namespace compcalc
