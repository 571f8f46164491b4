// Evaluating the formulas: in doubles at one point, and over a box (every quantity anywhere in an
// interval) with interval arithmetic, together with the sign of each partial derivative there.
#pragma once

#include <cstdint>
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

  // slope - the interval of x·∂f/∂x over the box of the watched `node` f in quantity x, an exact 0
  // for a quantity it does not depend on (or whose interval is one point).
  Interval slope(int node, int quantity) const;

 private:
  // A node carried costs about 10 ns, so the clock is looked at every 0.5 ms or so.
  static constexpr std::size_t kStepsPerCheck = 1 << 16;

  // The slope and elasticity of node `i` in quantity `q` from its operands' in the columns.
  void carry(const Node& node, std::size_t i, std::size_t q);

  std::size_t quantityCount_ = 0;
  std::vector<Interval> box_;
  std::vector<Interval> values_;
  // Per parallel node a||b, the weights of a's and b's slopes: w = b/(a + b), 1 − w, and their squares.
  struct ParallelWeights {
    Interval a;
    Interval b;
    Interval aSquared;
    Interval bSquared;
  };
  std::vector<ParallelWeights> weights_;
  // Of the quantity carried: per node its slope and its elasticity (slope over value, where the
  // value keeps one sign; else entire).
  std::vector<Interval> slopes_;
  std::vector<Interval> elasticities_;
  bool cut_ = false;
  std::vector<int> watchedIndex_;        // per node, its row in watchedSlopes_ or -1
  std::vector<Interval> watchedSlopes_;  // watched node-major
};

// A node's largest or least value over a box, found by branch and bound.
struct Extreme {
  double value = 0;    // a bound of it: never below the largest value (above the least)
  bool tight = false;  // within the resolution asked of the true one
};

// Over a box where the node is not provably monotone in every quantity: each quantity it provably
// rises or falls with over a piece of the box is fixed at the end the extreme lies on, and of the
// others the piece is split on the one that spreads the node most (the slope's magnitude times its
// width) until the largest bound of any piece lies within the resolution of a value reached. Each
// piece is bounded by the mean value form f(c) + Σ ∂f/∂x·(x − c) over its centre c (its error
// shrinks with the square of the width) and by its plain interval, whichever is narrower; the value
// reached is the interval of f at the piece's centre or, on a fully fixed piece, at its corner.
class ExtremeSearch {
 public:
  // Each analysis of a piece costs about the nodes' count times its quantities' in steps of some
  // 10 ns. An extreme on a ridge (R1·R2/(R1 + R2)² along R1 = R2 at 1 %) takes some 180 analyses
  // to a printed step, a Sallen-Key Q (on the same ridge, the capacitors fixed) some 110, an end at
  // a corner some 25, and each quantity more on a ridge multiplies that; 1024 settle those with
  // room, at well under a millisecond per candidate for formulas of tens of nodes, while a search
  // that would need far more (a product of four such ridges) keeps to it and shows the bound
  // reached by then.
  static constexpr int kAnalysisBudget = 1024;

  // find - the largest (or the least, when not `largest`) value of `node` over `box`, tight once
  // within `resolution` (> 0) of it. It stops early, no longer tight, once the extreme is proven
  // beyond `giveUpBeyond` (above it for the largest, below for the least), once the budget is spent
  // and once `deadline` (when given) has passed. The box must be one where the node is defined.
  Extreme find(const Expressions& expressions, std::span<const Interval> box, int node, bool largest,
               double resolution, double giveUpBeyond, const Deadline* deadline = nullptr);

  // analyses - the pieces analysed so far, over every find: the work.
  std::uint64_t analyses() const { return analyses_; }

 private:
  struct Piece {
    std::vector<Interval> box;
    double upper = 0;  // a bound of the node's largest value (signed as searched) over the piece
    int split = -1;    // the quantity to split next; -1: every quantity fixed
  };

  // The piece analysed, narrowed to the faces the extreme lies on, bounded, and the value reached
  // at its centre raised into reached_.
  Piece bounded(std::vector<Interval> box);

  const Expressions* expressions_ = nullptr;
  int node_ = 0;
  double sign_ = 1;  // +1 for the largest, −1 for the least: the search maximises sign_·f
  double reached_ = 0;
  BoxAnalysis analysis_;
  BoxAnalysis centre_;
  std::vector<Interval> centreBox_;
  std::uint64_t analyses_ = 0;
};

}  // namespace compcalc::solve
