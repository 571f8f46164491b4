// The exact search of bom: the value sets of the board with the fewest costed values, searched over
// the sets themselves rather than over the requirements' candidates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compcalc/bom/deadline.hpp"

namespace compcalc {

// A costed value of the board: resistors take the ids 0..resistorCount-1, capacitors the ones
// after; preferred values have no id, they cost nothing.
using ValueId = std::uint16_t;

// What a way stands for, as the caller names it (a build per network); the smaller wins ties.
using WayTag = std::array<std::uint32_t, 3>;

// One way to meet a requirement: the costed values it needs (sorted, without repeats), its parts
// and worst-case error, and what it stands for.
struct ValueOption {
  std::vector<ValueId> values;
  int parts = 0;
  double worstError = 0;
  WayTag tag{};
};

// A requirement whose ways are too many to list one by one (a timer's every R1, R0 and C): it is
// asked about a value set instead.
class CheckedRequirement {
 public:
  virtual ~CheckedRequirement() = default;
  // holds - whether `values` (sorted) hold a way; with `capacitorsFree` any capacitor is at hand.
  virtual bool holds(const std::vector<ValueId>& values, bool capacitorsFree) const = 0;
  // best - the way inside `values` of the fewest parts, then least error, then smallest tag.
  virtual std::optional<ValueOption> best(const std::vector<ValueId>& values) const = 0;
  // anyWay - some way, for a board found without the search.
  virtual ValueOption anyWay() const = 0;
};

struct ValueSetProblem {
  std::size_t resistorCount = 0;
  std::size_t capacitorCount = 0;
  // Per requirement its options, sorted by value set with one per set, as bestPerValueSet leaves them.
  std::vector<std::vector<ValueOption>> options;
  // Per requirement (or empty for none): the check of a requirement whose options are empty.
  std::vector<std::shared_ptr<const CheckedRequirement>> checked;

  const CheckedRequirement* checkOf(std::size_t r) const {
    return r < checked.size() ? checked[r].get() : nullptr;
  }
};

// bestPerValueSet - of each distinct value set the option with the fewest parts, then the least
// error, then the smallest tag: the only one the board's objectives can prefer.
std::vector<ValueOption> bestPerValueSet(std::vector<ValueOption> options);

// A board: its value set and the way each requirement takes.
struct ValueSetBoard {
  std::vector<ValueId> values;  // sorted
  std::vector<ValueOption> ways;
  int resistorValues = 0;
  int capacitorValues = 0;
  int parts = 0;
  double errorSum = 0;  // summed in requirement order
};

struct ValueSetOutcome {
  // The best boards, best first: fewest costed resistor values, then capacitor values, then parts,
  // then the least error sum, then the value set first in id order. All of the optimal size when
  // proven; when not, only the best found.
  std::vector<ValueSetBoard> boards;
  bool proven = false;
  // Proven: no board has fewer costed values (resistors and capacitors together) than this.
  int valueLowerBound = 0;
};

// solveValueSets - up to `alternatives` (at least 1) boards of the fewest values; every
// requirement needs an option. Iterative deepening on the count, each level a depth-first search
// over value sets in increasing id order; `deadline` cuts it short, with the best board a greedy
// choice finds. `maxLevelWork` (node estimate) hands the rest to the caller once a level would
// exceed it: the outcome is then unproven with its lower bound, and `stoppedForWork` set.
struct ValueSetLimits {
  std::size_t alternatives = 1;
  double maxLevelWork = 0;  // 0: no limit
};
ValueSetOutcome solveValueSets(const ValueSetProblem& problem, const ValueSetLimits& limits,
                               const Deadline& deadline, bool& stoppedForWork);

// boardOf - the board of `values` (sorted): each requirement's best way inside it by parts, error
// and tag; false when some requirement has none.
bool boardOf(const ValueSetProblem& problem, const std::vector<ValueId>& values, ValueSetBoard& board);

}  // namespace compcalc
