#include "compcalc/solve/evaluation.hpp"

#include <cassert>
#include <cmath>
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

void BoxAnalysis::analyse(const Expressions& expressions, std::span<const Interval> box) {
  quantityCount_ = box.size();
  box_.assign(box.begin(), box.end());
  const std::size_t count = expressions.nodes.size();
  values_.assign(count, Interval{});
  slopes_.assign(count * quantityCount_, Interval::point(0));
  elasticities_.assign(count * quantityCount_, Interval::point(0));
  const Interval ln10 = outward(std::numbers::ln10, std::numbers::ln10);
  for (std::size_t i = 0; i < count; ++i) {
    const Node& node = expressions.nodes[i];
    const auto l = static_cast<std::size_t>(std::max(node.left, 0));
    // A unary node's only operand stands in both places.
    const auto r = node.right >= 0 ? static_cast<std::size_t>(node.right) : l;
    const Interval a = values_[l];
    const Interval b = values_[r];
    const auto fail = [&](const char* what) { throw DomainError{static_cast<int>(i), what}; };
    Interval& v = values_[i];
    // Per quantity, the slope by the derivative's rule and, where the node keeps one sign, the
    // elasticity by its own rule; each bounds the slope (slope = value·elasticity), so the slope kept
    // is their overlap. `rule(q)` returns {slope, elasticity}, the elasticity entire when unknown.
    const auto each = [&](auto rule) {
      for (std::size_t q = 0; q < quantityCount_; ++q) {
        // A node whose operands do not depend on a quantity does not either: its slope stays an exact 0.
        if (isZero(slope(l, q)) && isZero(slope(r, q))) continue;
        auto [s, e] = rule(q);
        if (!v.excludesZero()) e = Interval::entire();
        if (std::isfinite(e.lo) && std::isfinite(e.hi)) s = intersect(s, v * e);
        if (v.excludesZero() && !(std::isfinite(e.lo) && std::isfinite(e.hi))) e = s / v;
        slope(i, q) = s;
        elasticity(i, q) = e;
      }
    };
    const auto da = [&](std::size_t q) { return slope(l, q); };
    const auto db = [&](std::size_t q) { return slope(r, q); };
    const auto ea = [&](std::size_t q) { return elasticity(l, q); };
    const auto eb = [&](std::size_t q) { return elasticity(r, q); };
    const Interval unknown = Interval::entire();
    switch (node.operation) {
      case Operation::number:
        v = Interval::point(node.value);
        break;
      case Operation::quantity: {
        const auto q = static_cast<std::size_t>(node.index);
        v = box_[q];
        if (v.lo < v.hi) {
          slope(i, q) = v;
          elasticity(i, q) = Interval::point(1);
        }
        break;
      }
      case Operation::negate:
        v = -a;
        each([&](std::size_t q) { return std::pair(-da(q), ea(q)); });
        break;
      case Operation::add:
      case Operation::subtract: {
        const bool add = node.operation == Operation::add;
        v = add ? a + b : a - b;
        // The elasticity of a sum of terms of one sign is a mean of theirs with positive weights;
        // -b has b's elasticity.
        const bool sameSign = a.excludesZero() && b.excludesZero() && (a.positive() == b.positive()) == add;
        each([&](std::size_t q) {
          return std::pair(add ? da(q) + db(q) : da(q) - db(q), sameSign ? hull(ea(q), eb(q)) : unknown);
        });
        break;
      }
      case Operation::multiply:
        v = a * b;
        each([&](std::size_t q) { return std::pair(da(q) * b + a * db(q), ea(q) + eb(q)); });
        break;
      case Operation::divide:
        if (!b.excludesZero()) fail("a division by zero");
        v = a / b;
        // (a/b)' = (a' - (a/b)·b')/b keeps the quotient's own interval in place of a·b'/b².
        each([&](std::size_t q) { return std::pair((da(q) - v * db(q)) / b, ea(q) - eb(q)); });
        break;
      case Operation::power:
        if (isSmallInteger(b)) {
          const int n = static_cast<int>(b.lo);
          if (n < 0 && !a.excludesZero()) fail("a division by zero");
          v = integerPower(a, n);
          const Interval factor = Interval::point(n) * integerPower(a, n - 1);
          each([&](std::size_t q) { return std::pair(factor * da(q), Interval::point(n) * ea(q)); });
        } else {
          if (!a.positive()) fail("a power of a base that is not positive");
          const Interval lnA = increasing(a, [](double x) { return std::log(x); });
          v = increasing(b * lnA, [](double x) { return std::exp(x); });
          // ln(a^b) = b·ln a, so the elasticity is b'·x·ln a + b·(elasticity of a).
          each([&](std::size_t q) {
            const Interval e = db(q) * lnA + b * ea(q);
            return std::pair(v * e, e);
          });
        }
        break;
      case Operation::parallel:
        if (!a.positive() || !b.positive()) fail("a parallel combination of a value that is not positive");
        // Increasing in both operands, so the ends combine the ends; 1/(1/a + 1/b) has as its
        // elasticity a mean of theirs with positive weights.
        v = outward(a.lo * b.lo / (a.lo + b.lo), a.hi * b.hi / (a.hi + b.hi));
        each([&](std::size_t q) { return std::pair(unknown, hull(ea(q), eb(q))); });
        break;
      case Operation::squareRoot:
        if (!a.positive()) fail("a square root of a value that is not positive");
        v = increasing(a, [](double x) { return std::sqrt(x); });
        each([&](std::size_t q) {
          return std::pair(v * da(q) / (Interval::point(2) * a), ea(q) / Interval::point(2));
        });
        break;
      case Operation::exponential:
        v = increasing(a, [](double x) { return std::exp(x); });
        each([&](std::size_t q) { return std::pair(v * da(q), da(q)); });
        break;
      case Operation::logarithm10:
      case Operation::logarithmNatural: {
        if (!a.positive()) fail("a logarithm of a value that is not positive");
        const bool ten = node.operation == Operation::logarithm10;
        v = increasing(a, [ten](double x) { return ten ? std::log10(x) : std::log(x); });
        // x·(ln a)' is a's elasticity.
        each([&](std::size_t q) { return std::pair(ten ? ea(q) / ln10 : ea(q), unknown); });
        break;
      }
    }
  }
}

Direction BoxAnalysis::direction(int node, int quantity) const {
  const Interval s =
      slopes_[static_cast<std::size_t>(node) * quantityCount_ + static_cast<std::size_t>(quantity)];
  const Interval x = box_[static_cast<std::size_t>(quantity)];
  assert(x.excludesZero() || x.lo == x.hi);
  if (s.lo == 0 && s.hi == 0) return Direction::unaffected;
  // The slope is x·∂f/∂x: its sign is the derivative's for a positive x and the opposite for a negative one.
  const bool rising = x.positive();
  if (s.lo >= 0) return rising ? Direction::increasing : Direction::decreasing;
  if (s.hi <= 0) return rising ? Direction::decreasing : Direction::increasing;
  return Direction::unknown;
}

}  // namespace compcalc::solve
