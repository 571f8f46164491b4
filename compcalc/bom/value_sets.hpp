// The exact search of bom: the value sets of the board with the fewest costed values, searched over
// the sets themselves rather than over the requirements' candidates.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "compcalc/model/deadline.hpp"

namespace compcalc {

// A costed value of the board: resistors take the ids 0..resistorCount-1, capacitors the ones
// after; preferred values have no id, they cost nothing.
using ValueId = std::uint16_t;

// The costed values of one way, sorted without repeats, held in place (a board lists millions): at
// most three networks of three parts.
class OptionValues {
 public:
  static constexpr std::size_t kCapacity = 9;

  OptionValues() = default;
  OptionValues(std::initializer_list<ValueId> ids) {
    for (const ValueId v : ids) push_back(v);
  }

  void push_back(ValueId v) {
    assert(size_ < kCapacity);
    ids_[size_++] = v;
  }
  // erase - drops [from, end()): what std::unique or std::remove_if leave behind.
  void erase(const ValueId* from, [[maybe_unused]] const ValueId* to) {
    assert(to == end());
    size_ = static_cast<std::uint8_t>(from - begin());
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  ValueId* begin() { return ids_.data(); }
  ValueId* end() { return ids_.data() + size_; }
  const ValueId* begin() const { return ids_.data(); }
  const ValueId* end() const { return ids_.data() + size_; }
  ValueId operator[](std::size_t i) const { return ids_[i]; }
  ValueId front() const { return ids_[0]; }
  ValueId back() const { return ids_[size_ - 1]; }

  friend bool operator==(const OptionValues& a, const OptionValues& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend auto operator<=>(const OptionValues& a, const OptionValues& b) {
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  std::array<ValueId, kCapacity> ids_{};
  std::uint8_t size_ = 0;
};

// What a way stands for, as the caller names it (a build per network); the smaller wins ties.
using WayTag = std::array<std::uint32_t, 3>;

// One way to meet a requirement: the costed values it needs (sorted, without repeats), its parts
// and worst-case error, and what it stands for.
struct ValueOption {
  OptionValues values;
  int parts = 0;
  double worstError = 0;
  WayTag tag{};
};

// betterWay - whether `a` is the way a board prefers to `b`: fewer parts, less error, the smaller
// tag.
inline bool betterWay(const ValueOption& a, const ValueOption& b) {
  return std::tie(a.parts, a.worstError, a.tag) < std::tie(b.parts, b.worstError, b.tag);
}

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
  // leastCapacitorValues - how many costed capacitor values every way needs at least.
  virtual std::size_t leastCapacitorValues() const = 0;
};

struct ValueSetProblem {
  std::size_t resistorCount = 0;
  std::size_t capacitorCount = 0;
  // Per requirement its options, sorted by value set with one per set, as bestPerValueSet leaves them.
  std::vector<std::vector<ValueOption>> options;
  // Per requirement (or empty for none): the check of a requirement whose options are empty, or,
  // where setsOnly says so, of one whose options stand for their value sets alone (parts, errors
  // and tags not those of its best ways): the search indexes those options as any other, and the
  // check gives the best way inside a board's set.
  std::vector<std::shared_ptr<const CheckedRequirement>> checked;
  // When options of more resistor values were left out (each requirement keeping at least its one
  // of the fewest values), how many the others have at most: levels of more are not searched.
  std::optional<std::size_t> optionsUpTo;
  std::vector<char> setsOnly;  // per requirement (or empty for none)

  const CheckedRequirement* checkOf(std::size_t r) const {
    return r < checked.size() ? checked[r].get() : nullptr;
  }
  // askedOf - the check that the search asks about a value set: that of a requirement without
  // options.
  const CheckedRequirement* askedOf(std::size_t r) const {
    return r < setsOnly.size() && setsOnly[r] ? nullptr : checkOf(r);
  }
};

// bestPerValueSet - of each distinct value set the option with the fewest parts, then the least
// error, then the smallest tag: the only one the board's objectives can prefer.
std::vector<ValueOption> bestPerValueSet(std::vector<ValueOption> options);

// bestPerValueSet - the same of the options of all `runs`, in up to `threads` threads: each run
// reduced, then the value sets split into ranges of about equal size, each range reduced over every
// run. The best of a set does not depend on how its options are grouped, so neither does the result.
std::vector<ValueOption> bestPerValueSet(std::vector<std::vector<ValueOption>> runs, int threads);

// A board: its value set and the way each requirement takes.
struct ValueSetBoard {
  std::vector<ValueId> values;  // sorted
  std::vector<ValueOption> ways;
  int resistorValues = 0;
  int capacitorValues = 0;
  int parts = 0;
  double errorSum = 0;  // summed in requirement order
};

// Why a board that no deadline cut is not proven: its values are more than the search takes and a
// requirement is checked, which the integer program cannot take, or GLPK failed on the program.
enum class ProofLimit { none, tooManyValues, solverFailed };

// The most costed values a board may have for the search (their ids are packed in 12 bits);
// beyond it the integer program takes the board.
constexpr std::size_t kMaxSearchValues = (std::size_t{1} << 12) - 2;

struct ValueSetOutcome {
  // The best boards, best first: fewest costed resistor values, then capacitor values, then parts,
  // then the least error sum, then the value set first in id order. All of the optimal size when
  // proven; when not, only the best found.
  std::vector<ValueSetBoard> boards;
  bool proven = false;
  // Proven: no board has fewer costed values (resistors and capacitors together) than this.
  int valueLowerBound = 0;
  // The search needed a level past problem.optionsUpTo: the board is the greedy one, unproven.
  bool needsEveryOption = false;
  // Set by the caller that found no exact method for the board (the board is then unproven).
  ProofLimit proofLimit = ProofLimit::none;
  bool byProgram = false;  // the integer program had the board after the search
};

// solveValueSets - up to `alternatives` (at least 1) boards of the fewest values; every
// requirement needs an option. Iterative deepening on the count, each level a depth-first search
// over value sets in increasing id order; `deadline` cuts it short, with the best board a greedy
// choice finds. `maxLevelWork` (node estimate) hands the rest to the caller once a level would
// exceed it, or at once for a board of more than kMaxSearchValues values: the outcome is then
// unproven with its lower bound, and `stoppedForWork` set.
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
