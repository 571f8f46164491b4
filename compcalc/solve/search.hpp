// The exhaustive search of compcalc solve: every combination of networks for the variables,
// accepted by the worst case of every target over every part's tolerance and every constant's
// range, ranked as the other subcommands rank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compcalc/model/deadline.hpp"
#include "compcalc/model/network.hpp"
#include "compcalc/model/parts_set.hpp"
#include "compcalc/search/result.hpp"
#include "compcalc/solve/expression.hpp"

namespace compcalc::solve {

// A named quantity of the formulas: a variable the search chooses (a network of its parts set) or
// a constant anywhere in [min, max].
struct Quantity {
  std::string name;
  bool variable = false;
  PartsSet parts;                               // a variable's
  std::shared_ptr<const NetworkList> networks;  // a variable's, shared by variables of one parts set
  double nominal = 0;                           // a constant's
  double min = 0;
  double max = 0;
};

// A formula's value wanted within `accuracy` of `value` at worst case.
struct Target {
  int formula = 0;
  double value = 0;
  double accuracy = 0;
};

// A further limit on an expression, at worst case: at most (or at least) `limit`.
struct Bound {
  std::string text;  // "Rt+Rb <= 200k"
  int node = 0;
  bool atMost = true;
  double limit = 0;
};

struct SolveRequest {
  Expressions expressions;
  std::vector<Quantity> quantities;  // one per expressions.quantityNames, in that order
  std::vector<Target> targets;
  std::vector<Bound> bounds;
  std::vector<int> shown;  // the formulas without a target, reported with their worst-case range
  PreferredValues prefer;
};

// The outcome of one target for one result: nominal value and error, the worst-case range and the
// worst error; `exact` unless the range is an interval bound (the formula not provably monotone in
// every quantity over the result's tolerance box), which may be wider than the true range.
struct TargetOutcome {
  double value = 0;
  double error = 0;
  double min = 0;
  double max = 0;
  double worstError = 0;
  bool exact = true;
};

// A bound's expression at its worst end: the largest value for "<=", the smallest for ">=".
struct BoundOutcome {
  double worst = 0;
  bool exact = true;
};

struct SolveResult {
  std::vector<PlacedNetwork> variables;  // in the order of the request's variables
  std::vector<TargetOutcome> targets;
  std::vector<BoundOutcome> bounds;
  std::vector<TargetOutcome> shown;  // value, min, max and exact of each shown formula
  double worstError = 0;             // the largest over the targets
  int partCount = 0;
  int outsidePreferred = 0;
};

// variableOrder - the quantity indices of the variables in the order results list them: by name,
// digits compared as numbers (R2 before R10).
std::vector<std::size_t> variableOrder(const SolveRequest& request);

// rankBefore - fewest parts, then the worst error at the resolution the output shows (0.001
// percentage points), then fewer values outside --prefer, then the variables' values in order.
bool rankBefore(const SolveResult& a, const SolveResult& b);

// The largest worst error a shortfall tells: beyond, the parts are simply not for the target.
constexpr double kWidestReachable = 1e9;

struct SolveOutcome {
  std::vector<SolveResult> results;  // best first, of the combinations walked
  // With no result and the walk not cut: the smallest worst error that meets the bounds, when one
  // is at most kWidestReachable.
  std::optional<double> bestReachable;
  std::string method;             // how the search went, for the request echo
  std::uint64_t evaluations = 0;  // of the formula set at a point or over a box: the work
  bool timeLimitReached = false;  // the deadline ended the walk: the results are the best found by then
};

// The most combinations the search walks: the combinations of the variables it enumerates, each
// costing a binary search (or, with nothing to solve for, one evaluation).
constexpr double kMaxCombinations = 50e6;

// checkDomain - a UsageError when a formula or bound can be undefined anywhere the parts and
// constants reach (a division by zero, a logarithm of a value that is not positive, ...).
void checkDomain(const SolveRequest& request);

// searchSolve - the `top` best results. The variable that the targets are provably monotone in
// over the whole reach of the parts (the one with the most networks) is solved for by binary
// search over its sorted networks for each combination of the others; with none, every
// combination is evaluated. A UsageError when the combinations exceed kMaxCombinations. The walk
// looks at `deadline` every 64 combinations or networks assessed in a window and, once it has
// passed, ends with what it has.
SolveOutcome searchSolve(const SolveRequest& request, std::size_t top, const Deadline& deadline);

// assess - the result of one choice of networks (one per variable, in variableOrder), or nothing when it
// fails a target's accuracy or a bound.
std::optional<SolveResult> assess(const SolveRequest& request, const std::vector<const Network*>& choice);

}  // namespace compcalc::solve
