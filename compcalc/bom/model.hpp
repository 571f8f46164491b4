// The board as an integer program sees it: requirements, each with its passing candidates, and
// the part values those candidates need.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace compcalc {

// samePartValue - whether two part values are one value of the board: equal to 1e-9 relative, so
// that the same value written in two notations merges.
inline bool samePartValue(double a, double b) {
  return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

// One passing candidate of a requirement. Value indices point into BomModel's resistor and
// capacitor lists; a value may appear more than once (two equal parts in one network).
struct BomChoice {
  std::vector<std::size_t> resistorValues;
  std::vector<std::size_t> capacitorValues;
  int partCount = 0;
  double worstError = 0;  // relative, not negative
};

// The passing candidates of one requirement, best first.
struct BomRequirement {
  std::vector<BomChoice> choices;
};

// One entry per distinct value of each kind: whether it is already on the board (--prefer), in
// which case using it costs nothing.
struct BomModel {
  std::vector<bool> resistorPreferred;
  std::vector<bool> capacitorPreferred;
  std::vector<BomRequirement> requirements;
};

// What a board choice costs, compared lexicographically in the order of the fields.
struct BomCost {
  int resistorValuesOutsidePrefer = 0;
  int capacitorValuesOutsidePrefer = 0;
  int partCount = 0;
  double worstErrorSum = 0;
};

// The chosen candidate of every requirement (an index into its choices), with its cost.
struct BomSolution {
  std::vector<std::size_t> choiceOf;
  BomCost cost;
};

// The cost of taking `choiceOf` (one index per requirement), counted directly from the choices.
BomCost costOfChoices(const BomModel& model, const std::vector<std::size_t>& choiceOf);

}  // namespace compcalc
