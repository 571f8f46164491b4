#include "compcalc/solve/evaluation.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <numbers>

namespace compcalc::solve {

void evaluate(const Expressions& expressions, std::span<const double> quantities,
              std::vector<double>& values) {
  values.resize(expressions.nodes.size());
  for (std::size_t i = 0; i < expressions.nodes.size(); ++i) {
    const Node& node = expressions.nodes[i];
    const double a = node.left >= 0 ? values[static_cast<std::size_t>(node.left)] : 0;
    const double b = node.right >= 0 ? values[static_cast<std::size_t>(node.right)] : 0;
    double& v = values[i];
    switch (node.operation) {
      case Operation::number:
        v = node.value;
        break;
      case Operation::quantity:
        v = quantities[static_cast<std::size_t>(node.index)];
        break;
      case Operation::negate:
        v = -a;
        break;
      case Operation::add:
        v = a + b;
        break;
      case Operation::subtract:
        v = a - b;
        break;
      case Operation::multiply:
        v = a * b;
        break;
      case Operation::divide:
        v = a / b;
        break;
      case Operation::power:
        v = std::pow(a, b);
        break;
      case Operation::parallel:
        v = a * b / (a + b);
        break;
      case Operation::squareRoot:
        v = std::sqrt(a);
        break;
      case Operation::exponential:
        v = std::exp(a);
        break;
      case Operation::logarithm10:
        v = std::log10(a);
        break;
      case Operation::logarithmNatural:
        v = std::log(a);
        break;
    }
  }
}

namespace {

// An integer exponent small enough to take a negative base: |n| up to 64.
bool isSmallInteger(Interval exponent) {
  return exponent.lo == exponent.hi && std::trunc(exponent.lo) == exponent.lo && std::fabs(exponent.lo) <= 64;
}

// a^n for an integer n over an interval; for a negative n the base holds no 0 (checked before).
Interval integerPower(Interval a, int n) {
  const auto p = [n](double x) { return std::pow(x, n); };
  if (n == 0) return Interval::point(1);
  if (n % 2 != 0) {
    // Odd powers increase for n > 0 and decrease on each side of 0 for n < 0.
    return n > 0 ? increasing(a, p) : outward(p(a.hi), p(a.lo));
  }
  // Even powers fall towards 0 and rise away from it (n > 0), the reverse for n < 0.
  const double near = a.lo > 0 ? a.lo : a.hi < 0 ? -a.hi : 0;
  const double far = std::max(std::fabs(a.lo), std::fabs(a.hi));
  return n > 0 ? outward(p(near), p(far)) : outward(p(far), p(near));
}

bool isZero(Interval a) {
  return a.lo == 0 && a.hi == 0;
}

}  // namespace

void BoxAnalysis::analyse(const Expressions& expressions, std::span<const Interval> box,
                          std::span<const int> watched, const Deadline* deadline) {
  quantityCount_ = box.size();
  box_.assign(box.begin(), box.end());
  const std::size_t count = expressions.nodes.size();
  values_.assign(count, Interval{});
  weights_.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Node& node = expressions.nodes[i];
    const Interval a = values_[static_cast<std::size_t>(std::max(node.left, 0))];
    const Interval b = values_[static_cast<std::size_t>(std::max(node.right, 0))];
    const auto fail = [&](const char* what) { throw DomainError{static_cast<int>(i), what}; };
    Interval& v = values_[i];
    switch (node.operation) {
      case Operation::number:
        v = Interval::point(node.value);
        break;
      case Operation::quantity:
        v = box_[static_cast<std::size_t>(node.index)];
        break;
      case Operation::negate:
        v = -a;
        break;
      case Operation::add:
        v = a + b;
        break;
      case Operation::subtract:
        v = a - b;
        break;
      case Operation::multiply:
        v = a * b;
        break;
      case Operation::divide:
        if (!b.excludesZero()) fail("a division by zero");
        v = a / b;
        break;
      case Operation::power:
        if (isSmallInteger(b)) {
          const int n = static_cast<int>(b.lo);
          if (n < 0 && !a.excludesZero()) fail("a division by zero");
          v = integerPower(a, n);
        } else {
          if (!a.positive()) fail("a power of a base that is not positive");
          v = increasing(b * increasing(a, [](double x) { return std::log(x); }),
                         [](double x) { return std::exp(x); });
        }
        break;
      case Operation::parallel:
        if (!a.positive() || !b.positive()) fail("a parallel combination of a value that is not positive");
        // Increasing in both operands, so the ends combine the ends.
        v = outward(a.lo * b.lo / (a.lo + b.lo), a.hi * b.hi / (a.hi + b.hi));
        {
          // a||b = a·w with w = b/(a + b); from one ratio, w uses a and b once, so it is as narrow
          // as intervals allow. The same for every quantity carried, so worked out once here.
          const Interval one = Interval::point(1);
          const Interval w = one / (one + a / b);
          const Interval rest = one - w;
          weights_[i] = {w, rest, w * w, rest * rest};
        }
        break;
      case Operation::squareRoot:
        if (!a.positive()) fail("a square root of a value that is not positive");
        v = increasing(a, [](double x) { return std::sqrt(x); });
        break;
      case Operation::exponential:
        v = increasing(a, [](double x) { return std::exp(x); });
        break;
      case Operation::logarithm10:
      case Operation::logarithmNatural: {
        if (!a.positive()) fail("a logarithm of a value that is not positive");
        const bool ten = node.operation == Operation::logarithm10;
        v = increasing(a, [ten](double x) { return ten ? std::log10(x) : std::log(x); });
        break;
      }
    }
    // Past the largest double a value is no longer a number to compute with (nor is 0·∞ after it).
    if (!std::isfinite(v.lo) || !std::isfinite(v.hi)) fail("an overflow (a value beyond ±1.8e308)");
  }

  watchedIndex_.assign(count, -1);
  std::size_t rows = 0;
  for (const int node : watched) {
    int& row = watchedIndex_[static_cast<std::size_t>(node)];
    if (row < 0) row = static_cast<int>(rows++);
  }
  watchedSlopes_.assign(rows * quantityCount_, Interval::point(0));
  // Nodes before a quantity's first use cannot depend on it.
  std::vector<std::size_t> firstUse(quantityCount_, count);
  for (std::size_t i = count; i-- > 0;) {
    const Node& node = expressions.nodes[i];
    if (node.operation == Operation::quantity) firstUse[static_cast<std::size_t>(node.index)] = i;
  }
  std::size_t steps = 0;
  cut_ = false;
  for (std::size_t q = 0; q < quantityCount_; ++q) {
    if (!(box_[q].lo < box_[q].hi) || firstUse[q] == count) continue;
    steps += count - firstUse[q];
    if (deadline && !cut_ && steps >= kStepsPerCheck) {
      steps = 0;
      cut_ = deadline->passed();
    }
    if (cut_) {
      for (std::size_t row = 0; row < rows; ++row)
        watchedSlopes_[row * quantityCount_ + q] = Interval::entire();
      continue;
    }
    slopes_.assign(count, Interval::point(0));
    elasticities_.assign(count, Interval::point(0));
    for (std::size_t i = firstUse[q]; i < count; ++i) {
      carry(expressions.nodes[i], i, q);
      if (const int row = watchedIndex_[i]; row >= 0)
        watchedSlopes_[static_cast<std::size_t>(row) * quantityCount_ + q] = slopes_[i];
    }
  }
}

void BoxAnalysis::carry(const Node& node, std::size_t i, std::size_t q) {
  const auto l = static_cast<std::size_t>(std::max(node.left, 0));
  // A unary node's only operand stands in both places.
  const auto r = node.right >= 0 ? static_cast<std::size_t>(node.right) : l;
  const Interval a = values_[l];
  const Interval b = values_[r];
  const Interval v = values_[i];
  if (node.operation == Operation::number) return;
  if (node.operation == Operation::quantity) {
    if (static_cast<std::size_t>(node.index) == q) {
      slopes_[i] = v;
      elasticities_[i] = Interval::point(1);
    }
    return;
  }
  // A node whose operands do not depend on the quantity does not either: its slope stays an exact 0.
  if (isZero(slopes_[l]) && isZero(slopes_[r])) return;
  const Interval da = slopes_[l];
  const Interval db = slopes_[r];
  const Interval ea = elasticities_[l];
  const Interval eb = elasticities_[r];
  const Interval unknown = Interval::entire();
  // The slope by the derivative's rule and, where the node keeps one sign, the elasticity by its
  // own rule, the elasticity entire when unknown.
  std::pair<Interval, Interval> rule;
  switch (node.operation) {
    case Operation::number:
    case Operation::quantity:
      return;
    case Operation::negate:
      rule = {-da, ea};
      break;
    case Operation::add:
    case Operation::subtract: {
      const bool add = node.operation == Operation::add;
      // The elasticity of a sum of terms of one sign is a mean of theirs with positive weights;
      // -b has b's elasticity.
      const bool sameSign = a.excludesZero() && b.excludesZero() && (a.positive() == b.positive()) == add;
      rule = {add ? da + db : da - db, sameSign ? hull(ea, eb) : unknown};
      break;
    }
    case Operation::multiply:
      rule = {da * b + a * db, ea + eb};
      break;
    case Operation::divide:
      // (a/b)' = (a' - (a/b)·b')/b keeps the quotient's own interval in place of a·b'/b².
      rule = {(da - v * db) / b, ea - eb};
      break;
    case Operation::power:
      if (isSmallInteger(b)) {
        const int n = static_cast<int>(b.lo);
        const Interval factor = Interval::point(n) * integerPower(a, n - 1);
        rule = {factor * da, Interval::point(n) * ea};
      } else {
        const Interval lnA = increasing(a, [](double x) { return std::log(x); });
        // ln(a^b) = b·ln a, so the elasticity is b'·x·ln a + b·(elasticity of a).
        const Interval e = db * lnA + b * ea;
        rule = {v * e, e};
      }
      break;
    case Operation::parallel: {
      // With w = b/(a + b), the slope is w²·a' + (1 − w)²·b' and the elasticity the mean
      // w·ea + (1 − w)·eb, which also lies between the two.
      const ParallelWeights& w = weights_[i];
      rule = {w.aSquared * da + w.bSquared * db, intersect(w.a * ea + w.b * eb, hull(ea, eb))};
      break;
    }
    case Operation::squareRoot:
      rule = {v * da / (Interval::point(2) * a), ea / Interval::point(2)};
      break;
    case Operation::exponential:
      rule = {v * da, da};
      break;
    case Operation::logarithm10:
    case Operation::logarithmNatural: {
      const Interval ln10 = outward(std::numbers::ln10, std::numbers::ln10);
      // x·(ln a)' is a's elasticity.
      rule = {node.operation == Operation::logarithm10 ? ea / ln10 : ea, unknown};
      break;
    }
  }
  // Each bounds the other (slope = value·elasticity), so each kept is the overlap of both.
  auto [s, e] = rule;
  if (!v.excludesZero()) e = Interval::entire();
  if (std::isfinite(e.lo) && std::isfinite(e.hi)) s = intersect(s, v * e);
  if (v.excludesZero() && std::isfinite(s.lo) && std::isfinite(s.hi)) e = intersect(e, s / v);
  slopes_[i] = s;
  elasticities_[i] = e;
}

Interval BoxAnalysis::slope(int node, int quantity) const {
  const int row = watchedIndex_[static_cast<std::size_t>(node)];
  assert(row >= 0);
  return watchedSlopes_[static_cast<std::size_t>(row) * quantityCount_ + static_cast<std::size_t>(quantity)];
}

Direction BoxAnalysis::direction(int node, int quantity) const {
  const Interval s = slope(node, quantity);
  const Interval x = box_[static_cast<std::size_t>(quantity)];
  assert(x.excludesZero() || x.lo == x.hi);
  if (s.lo == 0 && s.hi == 0) return Direction::unaffected;
  // The slope is x·∂f/∂x: its sign is the derivative's for a positive x and the opposite for a negative one.
  const bool rising = x.positive();
  if (s.lo >= 0) return rising ? Direction::increasing : Direction::decreasing;
  if (s.hi <= 0) return rising ? Direction::decreasing : Direction::increasing;
  return Direction::unknown;
}

ExtremeSearch::Piece ExtremeSearch::bounded(std::vector<Interval> box) {
  const int watched[] = {node_};
  const auto signedSlope = [&](std::size_t q) {
    const Interval s = analysis_.slope(node_, static_cast<int>(q));
    return sign_ > 0 ? s : -s;
  };
  // Fixing a quantity narrows the others' slopes, which may prove more: analysed again until none.
  for (bool fixed = true; fixed;) {
    analysis_.analyse(*expressions_, box, watched);
    ++analyses_;
    fixed = false;
    for (std::size_t q = 0; q < box.size(); ++q) {
      if (!(box[q].lo < box[q].hi)) continue;
      const Interval s = signedSlope(q);
      if (s.lo == 0 && s.hi == 0) {
        box[q] = Interval::point(box[q].lo);  // the node does not depend on it
        fixed = true;
      } else if (box[q].excludesZero() && (s.lo >= 0 || s.hi <= 0)) {
        // The slope is x·∂f/∂x: the derivative's sign is the slope's for a positive x.
        const bool rising = (s.lo >= 0) == box[q].positive();
        box[q] = Interval::point(rising ? box[q].hi : box[q].lo);
        fixed = true;
      }
    }
  }
  const Interval value = analysis_.value(node_);
  const Interval g = sign_ > 0 ? value : -value;
  Piece piece{std::move(box), g.hi, -1};
  centreBox_.resize(piece.box.size());
  for (std::size_t q = 0; q < piece.box.size(); ++q) {
    const Interval x = piece.box[q];
    centreBox_[q] = Interval::point(x.lo < x.hi ? 0.5 * x.lo + 0.5 * x.hi : x.lo);
  }
  if (std::equal(piece.box.begin(), piece.box.end(), centreBox_.begin(),
                 [](Interval a, Interval b) { return a.lo == b.lo && a.hi == b.hi; })) {
    reached_ = std::max(reached_, g.lo);  // a corner: its interval is a point's
    return piece;
  }
  centre_.analyse(*expressions_, centreBox_, {});
  ++analyses_;
  const Interval centre = sign_ > 0 ? centre_.value(node_) : -centre_.value(node_);
  reached_ = std::max(reached_, centre.lo);
  Interval meanValue = centre;
  bool meanValueHolds = true;
  double widestSpread = -1;
  for (std::size_t q = 0; q < piece.box.size(); ++q) {
    const Interval x = piece.box[q];
    if (!(x.lo < x.hi)) continue;
    double spread = std::numeric_limits<double>::infinity();
    if (x.excludesZero()) {
      const Interval derivative = signedSlope(q) / x;
      meanValue = meanValue + derivative * (x - centreBox_[q]);
      spread = std::max(std::fabs(derivative.lo), std::fabs(derivative.hi)) * (x.hi - x.lo);
    } else {
      meanValueHolds = false;  // the slope alone does not bound the derivative where x crosses 0
    }
    if (spread > widestSpread) {
      widestSpread = spread;
      piece.split = static_cast<int>(q);
    }
  }
  if (meanValueHolds) piece.upper = std::min(piece.upper, meanValue.hi);
  return piece;
}

Extreme ExtremeSearch::find(const Expressions& expressions, std::span<const Interval> box, int node,
                            bool largest, double resolution, double giveUpBeyond, const Deadline* deadline) {
  assert(resolution > 0);
  expressions_ = &expressions;
  node_ = node;
  sign_ = largest ? 1 : -1;
  reached_ = -std::numeric_limits<double>::infinity();
  const double giveUp = sign_ * giveUpBeyond;
  const std::uint64_t start = analyses_;
  const auto lower = [](const Piece& a, const Piece& b) { return a.upper < b.upper; };
  std::vector<Piece> pieces;  // a heap, the piece of the largest bound on top
  pieces.push_back(bounded({box.begin(), box.end()}));
  for (;;) {
    const Piece& top = pieces.front();
    if (top.upper - reached_ <= resolution || reached_ > giveUp || top.split < 0) break;
    if (analyses_ - start >= kAnalysisBudget || (deadline && deadline->passed())) break;
    std::pop_heap(pieces.begin(), pieces.end(), lower);
    Piece piece = std::move(pieces.back());
    pieces.pop_back();
    const auto q = static_cast<std::size_t>(piece.split);
    const Interval x = piece.box[q];
    const double middle = 0.5 * x.lo + 0.5 * x.hi;
    std::vector<Interval> other = piece.box;
    piece.box[q].hi = middle;
    other[q].lo = middle;
    for (std::vector<Interval>* half : {&piece.box, &other}) {
      pieces.push_back(bounded(std::move(*half)));
      std::push_heap(pieces.begin(), pieces.end(), lower);
    }
  }
  const double upper = std::max(pieces.front().upper, reached_);
  return {sign_ * upper, upper - reached_ <= resolution};
}

}  // namespace compcalc::solve
