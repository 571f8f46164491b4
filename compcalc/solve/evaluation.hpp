// Evaluating the formulas: in doubles at one point, and over a box (every quantity anywhere in an
// interval) with interval arithmetic, together with the sign of each partial derivative there.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "compcalc/solve/expression.hpp"
#include "compcalc/solve/interval.hpp"

namespace compcalc::solve {

// evaluate - every node's value at `quantities` (one per quantity name) into `values`.
void evaluate(const Expressions& expressions, std::span<const double> quantities,
              std::vector<double>& values);

// How a node's value moves with one quantity over a box.
enum class Direction { unaffected, increasing, decreasing, unknown };

// A node that can be undefined somewhere in the box: a division by zero, a logarithm or root of a
// value that is not positive.
struct DomainError {
  int node = 0;
  std::string what;  // "a division by zero", ...
};

// The interval of every node over a box and, per quantity, the interval of x·∂f/∂x (the partial
// derivative scaled by the quantity, which keeps its sign for a positive quantity and lets sums
// and products of positive terms be bounded without the dependency problem: the scaled
// derivative over the value, the elasticity, of a sum of positive terms lies between theirs).
class BoxAnalysis {
 public:
  // analyse - the box analysis; throws DomainError. A quantity whose interval is one point has no
  // derivative worth keeping and counts as unaffected.
  void analyse(const Expressions& expressions, std::span<const Interval> box);

  Interval value(int node) const { return values_[static_cast<std::size_t>(node)]; }

  // direction - how `node` moves with quantity `quantity` over the box.
  Direction direction(int node, int quantity) const;

 private:
  Interval& slope(std::size_t node, std::size_t quantity) {
    return slopes_[node * quantityCount_ + quantity];
  }
  Interval& elasticity(std::size_t node, std::size_t quantity) {
    return elasticities_[node * quantityCount_ + quantity];
  }

  std::size_t quantityCount_ = 0;
  std::vector<Interval> box_;
  std::vector<Interval> values_;
  std::vector<Interval> slopes_;        // node-major
  std::vector<Interval> elasticities_;  // slope over value, where the value keeps one sign; else entire
};

}  // namespace compcalc::solve
