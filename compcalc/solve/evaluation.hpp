// Evaluating the formulas: in doubles at one point, and over a box (every quantity anywhere in an
// interval) with interval arithmetic, together with the sign of each partial derivative there.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "compcalc/model/deadline.hpp"
#include "compcalc/solve/expression.hpp"
#include "compcalc/solve/interval.hpp"

namespace compcalc::solve {

// evaluate - every node's value at `quantities` (one per quantity name) into `values`.
void evaluate(const Expressions& expressions, std::span<const double> quantities,
              std::vector<double>& values);

// How a node's value moves with one quantity over a box.
enum class Direction { unaffected, increasing, decreasing, unknown };

// A node that can be undefined somewhere in the box: a division by zero, a logarithm or root of a
// value that is not positive, or a value beyond the doubles (an overflow).
struct DomainError {
  int node = 0;
  std::string what;  // "a division by zero", ...
};

// The interval of every node over a box and, for the nodes watched, per quantity the interval of
// x·∂f/∂x (the partial derivative scaled by the quantity, which keeps its sign for a positive
// quantity and lets sums and products of positive terms be bounded without the dependency problem:
// the scaled derivative over the value, the elasticity, of a sum of positive terms lies between
// theirs). The derivatives are carried forward one quantity at a time through every node, so the
// memory is the nodes' count plus the watched nodes' times the quantities', and the time the
// nodes' times the quantities'.
class BoxAnalysis {
 public:
  // analyse - the box analysis, with directions for the `watched` nodes; throws DomainError for the
  // first node undefined or not finite somewhere in the box. A quantity whose interval is one point
  // has no derivative worth keeping and counts as unaffected. With a `deadline`, looked at every
  // kStepsPerCheck nodes carried, the quantities not carried by the time it passes are unknown.
  void analyse(const Expressions& expressions, std::span<const Interval> box, std::span<const int> watched,
               const Deadline* deadline = nullptr);

  Interval value(int node) const { return values_[static_cast<std::size_t>(node)]; }

  // cut - whether the deadline left quantities not carried.
  bool cut() const { return cut_; }

  // direction - how the watched `node` moves with quantity `quantity` over the box.
  Direction direction(int node, int quantity) const;

 private:
  // A node carried costs about 10 ns, so the clock is looked at every 0.5 ms or so.
  static constexpr std::size_t kStepsPerCheck = 1 << 16;

  // The slope and elasticity of node `i` in quantity `q` from its operands' in the columns.
  void carry(const Node& node, std::size_t i, std::size_t q);

  std::size_t quantityCount_ = 0;
  std::vector<Interval> box_;
  std::vector<Interval> values_;
  // Of the quantity carried: per node its slope and its elasticity (slope over value, where the
  // value keeps one sign; else entire).
  std::vector<Interval> slopes_;
  std::vector<Interval> elasticities_;
  bool cut_ = false;
  std::vector<int> watchedIndex_;        // per node, its row in watchedSlopes_ or -1
  std::vector<Interval> watchedSlopes_;  // watched node-major
};

}  // namespace compcalc::solve
