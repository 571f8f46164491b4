// Interval evaluation over a box: every value the formula takes inside lies in its interval, the
// direction of each quantity is proven where the formula is monotone, and undefined points are
// found.
#include <gtest/gtest.h>

#include <random>

#include "compcalc/solve/evaluation.hpp"
#include "compcalc/solve/expression.hpp"

namespace compcalc::solve {
namespace {

// Quantities are numbered by first use in the text, and the boxes below are indexed by that
// number, not by the name.
Expressions parsed(const std::string& text) {
  Expressions expressions;
  addFormulas(expressions, text);
  return expressions;
}

TEST(SolveEvaluation, IntervalsHoldEveryValueInTheBox) {
  const char* formulas[] = {
      "f = 1 + R2/R1",
      "f = R2/(R1 + R2)",
      "f = R1*R2/(R1 + R2)^2",
      "f = 1/(2*pi*R1*R2)",
      "f = 20*log((R1 + (R2 || 50))/(R2 || 50))",
      "f = sqrt(R1)*exp(R2/R1) - ln(R2)",
      "f = R1^R2",
      "f = (R1 - R2)^2 - R1^-3",
  };
  // Entry 0 belongs to whichever quantity the text names first: in f = 1 + R2/R1 it is R2 that
  // runs over 1.5 to 2.5. Both intervals stay above zero, so the logarithms, roots and divisions
  // in the list are defined over the whole box.
  const std::vector<Interval> box = {{1.5, 2.5}, {0.5, 3}};
  // The fixed seed repeats the same points from run to run, so a failure can be reproduced.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> r1(box[0].lo, box[0].hi);
  std::uniform_real_distribution<double> r2(box[1].lo, box[1].hi);
  for (const char* text : formulas) {
    const Expressions expressions = parsed(text);
    const int root = expressions.formulas.front().root;
    BoxAnalysis analysis;
    analysis.analyse(expressions, box, std::vector{root});
    const Interval range = analysis.value(root);
    std::vector<double> values;
    for (int sample = 0; sample < 2000; ++sample) {
      // The corners too, where the extremes of monotone formulas lie.
      const double a = sample < 4 ? (sample & 1 ? box[0].hi : box[0].lo) : r1(random);
      // Bit 0 of the sample picks the end of the first interval and bit 1 that of the second:
      // sample 1 is (2.5, 0.5), sample 2 is (1.5, 3).
      const double b = sample < 4 ? (sample & 2 ? box[1].hi : box[1].lo) : r2(random);
      evaluate(expressions, std::vector<double>{a, b}, values);
      const double v = values[static_cast<std::size_t>(root)];
      // Containment is checked one way only: an interval wider than the true range passes, one
      // that is too narrow fails. The first miss ends the test.
      ASSERT_TRUE(range.contains(v)) << text << " at " << a << ", " << b << ": " << v << " outside ["
                                     << range.lo << ", " << range.hi << "]";
    }
  }
}

TEST(SolveEvaluation, DirectionsOverABox) {
  using D = Direction;
  const struct {
    const char* text;
    std::vector<Interval> box;
    D first;
    D second;
  } cases[] = {
      {"f = 1 + R2/R1", {{1e3, 2e3}, {1e4, 2e4}}, D::increasing, D::decreasing},  // R2 is used first
      {"f = R2/(R1 + R2)", {{10, 1e6}, {10, 1e6}}, D::increasing, D::decreasing},
      {"f = R1 || R2", {{10, 1e6}, {10, 1e6}}, D::increasing, D::increasing},
      // A loaded divider: R1 || 1M twice, in the numerator and the denominator.
      {"f = (R1 || 1M)/(R2 + (R1 || 1M))", {{61380, 62620}, {465300, 474700}}, D::increasing, D::decreasing},
      {"f = 1/(2*pi*R*C)", {{10, 1e6}, {1e-12, 1e-5}}, D::decreasing, D::decreasing},
      {"f = (5 - 2)/R", {{10, 1e6}, {0, 0}}, D::decreasing, D::unaffected},
      {"f = R1 - R1 + 3*C", {{1, 2}, {1, 2}}, D::unknown, D::increasing},   // the dependency problem
      {"f = R1*R2/(R1 + R2)^2", {{1, 2}, {1, 2}}, D::unknown, D::unknown},  // a maximum at R1 = R2
      {"f = -log(R1) + R2", {{0.5, 2}, {-3, -1}}, D::decreasing, D::increasing},
      {"f = R1/R2", {{1, 2}, {-3, -1}}, D::decreasing, D::decreasing},  // a negative quantity
      {"f = 5", {{1, 2}, {1, 2}}, D::unaffected, D::unaffected},
  };
  for (const auto& c : cases) {
    Expressions expressions = parsed(c.text);
    std::vector<Interval> box = c.box;
    // Trims the pair to the quantities the text has: (5 - 2)/R keeps 10 to 1e6, and its 0 to 0
    // filler is dropped before the analysis.
    box.resize(expressions.quantityNames.size());
    const int root = expressions.formulas.front().root;
    BoxAnalysis analysis;
    analysis.analyse(expressions, box, std::vector{root});
    // Two directions are held here, so a case may use at most two quantities.
    const D expected[] = {c.first, c.second};
    for (std::size_t q = 0; q < box.size(); ++q) {
      EXPECT_EQ(analysis.direction(root, static_cast<int>(q)), expected[q]) << c.text << " quantity " << q;
    }
  }
}

TEST(SolveEvaluation, UndefinedSomewhereInTheBox) {
  const struct {
    const char* text;
    const char* what;
  } cases[] = {
      {"f = 1/(R1 - R2)", "a division by zero"},
      {"f = ln(R1 - R2)", "a logarithm of a value that is not positive"},
      {"f = log(R2 - 1.5)", "a logarithm of a value that is not positive"},
      {"f = sqrt(R1 - 2)", "a square root of a value that is not positive"},
      {"f = (R1 - 2)^0.5", "a power of a base that is not positive"},
      {"f = (R1 - 2)^-2", "a division by zero"},
      {"f = (R1 - 2) || R2", "a parallel combination of a value that is not positive"},
  };
  // R1 - 2 spans -0.5 to 0.5 and R1 - R2 spans -0.5 to 1.5, so both cross zero. In log(R2 - 1.5)
  // R2 is the first quantity and takes the first interval, which makes the argument 0 to 1:
  // touching zero at one end is enough to be refused.
  const std::vector<Interval> box = {{1.5, 2.5}, {1, 2}};
  for (const auto& c : cases) {
    const Expressions expressions = parsed(c.text);
    BoxAnalysis analysis;
    try {
      // The list of roots is empty here, and the error is expected all the same.
      analysis.analyse(expressions, box, {});
      ADD_FAILURE() << c.text << " passed";
    } catch (const DomainError& error) {
      EXPECT_EQ(error.what, c.what) << c.text;
    }
  }
}

}  // namespace
}  // namespace compcalc::solve
