// The board as an integer program sees it: requirements, each with its passing candidates, and
// the part values those candidates need.
#pragma once

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstddef>
#include <vector>

#include "compcalc/model/parts_set.hpp"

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
  // Proven elsewhere: no choice needs fewer costed resistor values, so a choice with this many ends
  // the count's search.
  int resistorValueLowerBound = 0;
};

// One distinct value of the board: its kind and its index in that kind's list.
struct PartValue {
  ComponentKind kind = ComponentKind::resistor;
  std::size_t index = 0;

  auto operator<=>(const PartValue&) const = default;
};

// The chosen candidate of every requirement (an index into its choices).
struct BomSolution {
  std::vector<std::size_t> choiceOf;
  bool proven = false;  // the choice of lowest cost; false when the time ran out first
  bool failed = false;  // GLPK could not solve a stage: the choice is the best before it
};

}  // namespace compcalc
