// The exact search of bom: the value sets of the board with the fewest costed values, searched over
// the sets themselves rather than over the requirements' candidates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "compcalc/bom/deadline.hpp"

namespace compcalc {

// A costed value of the board: resistors take the ids 0..resistorCount-1, capacitors the ones
// after; preferred values have no id, they cost nothing.
using ValueId = std::uint16_t;

// One way to meet a requirement: the costed values it needs (sorted, without repeats), its parts
// and worst-case error, and what it stands for (an index the caller gives; the smaller wins ties).
struct ValueOption {
  std::vector<ValueId> values;
  int parts = 0;
  double worstError = 0;
  std::size_t tag = 0;
};

struct ValueSetProblem {
  std::size_t resistorCount = 0;
  std::size_t capacitorCount = 0;
  // Per requirement its options; one per distinct value set is enough (see bestPerValueSet).
  std::vector<std::vector<ValueOption>> options;
};

// bestPerValueSet - of each distinct value set the option with the fewest parts, then the least
// error, then the smallest tag: the only one the board's objectives can prefer.
std::vector<ValueOption> bestPerValueSet(std::vector<ValueOption> options);

// A board: its value set and the option each requirement takes (an index into its options).
struct ValueSetBoard {
  std::vector<ValueId> values;  // sorted
  std::vector<std::size_t> optionOf;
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

// The options of each requirement by their value set, to find the board of a value set.
class ValueSetIndex {
 public:
  explicit ValueSetIndex(const ValueSetProblem& problem);

  // boardOf - the board of `values` (sorted): each requirement's best option inside it by parts,
  // error and tag; false when some requirement has none.
  bool boardOf(const std::vector<ValueId>& values, ValueSetBoard& board) const;

 private:
  const ValueSetProblem& problem_;
  std::vector<std::unordered_map<std::u16string, std::size_t>> optionOf_;
};

}  // namespace compcalc
