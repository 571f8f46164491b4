// The worst case of compcalc solve where interval arithmetic alone cannot prove the formula
// monotone, against a brute force: every corner in GMP's rationals where the formula is monotone,
// else a dense grid over the tolerance box (its ends included). The search's figures must hold the
// brute force's (they are bounds) and lie within the printed resolution of it, and the designs it
// accepts must be the brute force's.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "compcalc/solve/search.hpp"
#include "solve_fixtures.hpp"

namespace compcalc::solve {
namespace {

using testing::makeRequest;
using testing::Problem;
using testing::searchToTheEnd;
using testing::seriesParts;

constexpr auto R = ComponentKind::resistor;
constexpr auto C = ComponentKind::capacitor;

// The worst error is shown in steps of 0.001 percentage points.
constexpr double kPrinted = 1e-5;

// A formula of the quantities' values, in the request's order of quantities.
using Formula = std::function<double(const std::vector<double>&)>;

PartsSet ownParts(ComponentKind kind, std::vector<double> values, double tolerance) {
  PartsSet set;
  set.kind = kind;
  set.values = std::move(values);
  set.maxParts = 1;
  set.tolerance = tolerance;
  return set;
}

// The quantities' ranges for a choice of networks (one per variable, in variableOrder).
std::vector<std::pair<double, double>> boxOf(const SolveRequest& request,
                                             const std::vector<const Network*>& choice) {
  std::vector<std::pair<double, double>> box(request.quantities.size());
  const std::vector<std::size_t> order = variableOrder(request);
  for (std::size_t q = 0; q < request.quantities.size(); ++q) {
    const Quantity& quantity = request.quantities[q];
    box[q] = {quantity.min, quantity.max};
  }
  for (std::size_t v = 0; v < order.size(); ++v) {
    const double t = request.quantities[order[v]].parts.tolerance;
    box[order[v]] = {choice[v]->value * (1 - t), choice[v]->value * (1 + t)};
  }
  return box;
}

// The range of `f` over a grid of `points` per quantity spanning the box.
std::pair<double, double> gridRange(const Formula& f, const std::vector<std::pair<double, double>>& box,
                                    int points) {
  std::vector<int> at(box.size(), 0);
  std::vector<double> x(box.size());
  double min = INFINITY;
  double max = -INFINITY;
  for (;;) {
    for (std::size_t q = 0; q < box.size(); ++q) {
      const auto [lo, hi] = box[q];
      x[q] = lo == hi ? lo : lo + (hi - lo) * at[q] / (points - 1);
    }
    const double value = f(x);
    min = std::min(min, value);
    max = std::max(max, value);
    std::size_t q = 0;
    for (; q < box.size(); ++q) {
      if (box[q].first != box[q].second && ++at[q] < points) break;
      at[q] = 0;
    }
    if (q == box.size()) return {min, max};
  }
}

double worstOf(std::pair<double, double> range, double target) {
  return std::max(range.second - target, target - range.first) / std::fabs(target);
}

// The loaded divider written naturally, V = Vb·(Rb||Zadc)/(Rt + (Rb||Zadc)): Rb||Zadc twice.
Problem loadedDivider(PartsSet rb, PartsSet rt, double target, double accuracy) {
  return {"V = Vb*(Rb||Zadc)/(Rt + (Rb||Zadc))",
          {{"Vb", ValueRange{3.3, 3.3}}, {"Rb", rb}, {"Zadc", ValueRange{0.8e6, 1.2e6}}, {"Rt", rt}},
          {{"V", target, accuracy}},
          {},
          {}};
}

// The divider rises with Rb and the load and falls with Rt, so its range is that of the corners:
// in rationals, exactly.
std::pair<double, double> dividerCorners(double rb, double rt, double tolerance) {
  std::vector<mpq_class> corners;
  const mpq_class t(tolerance);
  for (int corner = 0; corner < 8; ++corner) {
    const mpq_class b = mpq_class(rb) * (corner & 1 ? mpq_class(1 + t) : mpq_class(1 - t));
    const mpq_class top = mpq_class(rt) * (corner & 2 ? mpq_class(1 + t) : mpq_class(1 - t));
    const mpq_class z(corner & 4 ? 1.2e6 : 0.8e6);
    const mpq_class p = b * z / (b + z);
    corners.push_back(mpq_class(3.3) * p / (top + p));
  }
  return {std::min_element(corners.begin(), corners.end())->get_d(),
          std::max_element(corners.begin(), corners.end())->get_d()};
}

// The designs the search accepts, as their variables' values, against those the brute force
// accepts: every one it accepts the brute force does, and every one whose brute worst case passes
// by more than the printed resolution it accepts. `bruteWorst` gives the worst error of a choice;
// the outcome is the search's.
SolveOutcome expectSamePassingSet(const SolveRequest& request,
                                  const std::function<double(const std::vector<const Network*>&)>& bruteWorst,
                                  double accuracy, std::size_t expectedAtLeast) {
  SolveOutcome outcome = searchToTheEnd(request, 100000);
  EXPECT_FALSE(outcome.timeLimitReached);
  std::set<std::vector<double>> accepted;
  for (const SolveResult& result : outcome.results) {
    std::vector<double> values;
    for (const PlacedNetwork& network : result.variables) values.push_back(network.value);
    accepted.insert(values);
  }
  const std::vector<std::size_t> order = variableOrder(request);
  EXPECT_EQ(order.size(), 2u);
  const NetworkList& first = *request.quantities[order[0]].networks;
  const NetworkList& second = *request.quantities[order[1]].networks;
  std::size_t passing = 0;
  for (std::size_t i = 0; i < first.size(); ++i) {
    for (std::size_t j = 0; j < second.size(); ++j) {
      const Network a = first.network(i);
      const Network b = second.network(j);
      const double worst = bruteWorst({&a, &b});
      if (accepted.contains({a.value, b.value})) {
        EXPECT_LE(worst, accuracy + 1e-12) << a.value << " " << b.value;
      } else {
        EXPECT_GT(worst, accuracy - kPrinted) << a.value << " " << b.value << " refused";
      }
      passing += worst <= accuracy;
    }
  }
  EXPECT_GE(passing, expectedAtLeast);
  return outcome;
}

// One design each: the search's worst error holds the brute force's and lies within the printed
// resolution of it, and is not marked as a bound.
TEST(SolveWorstCase, TightWhereTheDerivativeTestAloneFails) {
  const double t = 0.01;
  const struct Case {
    const char* name;
    Problem problem;
    Formula f;
    int points;
    double truth;  // the true worst error, to the printed resolution
  } cases[] = {
      {"loaded divider", loadedDivider(ownParts(R, {62e3}, t), ownParts(R, {470e3}, t), 0.364, 0.03),
       [](const std::vector<double>& x) {
         const double p = x[1] * x[2] / (x[1] + x[2]);
         return x[0] * p / (x[3] + p);
       },
       3, 0.02808},
      {"Sallen-Key Q",
       {"Q = sqrt(R1*R2*C1*C2)/(C2*(R1+R2))",
        {{"R1", ownParts(R, {10e3}, t)},
         {"R2", ownParts(R, {10e3}, t)},
         {"C1", ownParts(C, {20e-9}, t)},
         {"C2", ownParts(C, {10e-9}, t)}},
        {{"Q", std::sqrt(0.5), 0.02}},
        {},
        {}},
       [](const std::vector<double>& x) {
         return std::sqrt(x[0] * x[1] * x[2] * x[3]) / (x[3] * (x[0] + x[1]));
       },
       21,
       0.01006},
      {"sqrt ratio",
       {"Y = sqrt(R1*R2)/(R1+R2)",
        {{"R1", ownParts(R, {1e3}, t)}, {"R2", ownParts(R, {1e3}, t)}},
        {{"Y", 0.5, 0.01}},
        {},
        {}},
       [](const std::vector<double>& x) { return std::sqrt(x[0] * x[1]) / (x[0] + x[1]); },
       41,
       0.00005},
      {"peak of a product",
       {"P = R1*R2/(R1 + R2)^2",
        {{"R1", ownParts(R, {1e3}, t)}, {"R2", ownParts(R, {1e3}, t)}},
        {{"P", 0.25, 0.01}},
        {},
        {}},
       [](const std::vector<double>& x) { return x[0] * x[1] / ((x[0] + x[1]) * (x[0] + x[1])); },
       41,
       0.0001},
  };
  for (const Case& c : cases) {
    const SolveRequest request = makeRequest(c.problem);
    std::vector<Network> networks;
    for (const std::size_t q : variableOrder(request))
      networks.push_back(request.quantities[q].networks->network(0));
    std::vector<const Network*> choice;
    for (const Network& n : networks) choice.push_back(&n);
    const std::optional<SolveResult> result = assess(request, choice);
    ASSERT_TRUE(result) << c.name;
    const TargetOutcome& outcome = result->targets[0];
    const double target = request.targets[0].value;
    const double brute = worstOf(gridRange(c.f, boxOf(request, choice), c.points), target);
    EXPECT_TRUE(outcome.exact) << c.name;
    EXPECT_GE(outcome.worstError, brute - 1e-14) << c.name;
    EXPECT_LE(outcome.worstError, brute + kPrinted) << c.name;
    EXPECT_NEAR(brute, c.truth, kPrinted) << c.name;
    EXPECT_GE(outcome.max, gridRange(c.f, boxOf(request, choice), c.points).second) << c.name;
    EXPECT_LE(outcome.min, gridRange(c.f, boxOf(request, choice), c.points).first) << c.name;
  }
}

// A design whose worst case misses its window: refused, and its shortfall is the same figure.
TEST(SolveWorstCase, RefusalAndBestReachableAreTheSameFigure) {
  Problem problem{"Q = sqrt(R1*R2*C1*C2)/(C2*(R1+R2))",
                  {{"R1", ownParts(R, {10e3}, 0.01)},
                   {"R2", ownParts(R, {10e3}, 0.01)},
                   {"C1", ownParts(C, {20e-9}, 0.01)},
                   {"C2", ownParts(C, {10e-9}, 0.01)}},
                  {{"Q", std::sqrt(0.5), 0.01}},
                  {},
                  {}};
  const SolveOutcome none = searchToTheEnd(makeRequest(problem), 10);
  ASSERT_TRUE(none.results.empty());
  ASSERT_TRUE(none.bestReachable);
  EXPECT_NEAR(*none.bestReachable, 0.01006, kPrinted);
  std::get<2>(problem.targets[0]) = 0.0101;
  EXPECT_EQ(searchToTheEnd(makeRequest(problem), 10).results.size(), 1u);
}

// The loaded divider over whole series: written naturally it accepts what its rewriting
// V = Vb/(1 + Rt/Rb + Rt/Zadc) accepts, in the same order, and what the rational corners accept.
TEST(SolveWorstCase, LoadedDividerAsItsRewriting) {
  const PartsSet parts = seriesParts(R, "E24", 10e3, 1e6, 1, 0.01);
  const SolveRequest natural = makeRequest(loadedDivider(parts, parts, 0.364, 0.03));
  Problem rewritten{
      "V = Vb/(1 + Rt/Rb + Rt/Zadc)",
      {{"Vb", ValueRange{3.3, 3.3}}, {"Rt", parts}, {"Rb", parts}, {"Zadc", ValueRange{0.8e6, 1.2e6}}},
      {{"V", 0.364, 0.03}},
      {},
      {}};
  const SolveOutcome a = searchToTheEnd(natural, 100000);
  const SolveOutcome b = searchToTheEnd(makeRequest(rewritten), 100000);
  ASSERT_FALSE(a.results.empty());
  ASSERT_EQ(a.results.size(), b.results.size());
  for (std::size_t i = 0; i < a.results.size(); ++i) {
    EXPECT_EQ(a.results[i].variables[0].value, b.results[i].variables[0].value) << i;
    EXPECT_EQ(a.results[i].variables[1].value, b.results[i].variables[1].value) << i;
    EXPECT_NEAR(a.results[i].worstError, b.results[i].worstError, 1e-12) << i;
  }
  expectSamePassingSet(
      natural,
      [](const std::vector<const Network*>& choice) {
        return worstOf(dividerCorners(choice[0]->value, choice[1]->value, 0.01), 0.364);
      },
      0.03, 1);
}

// The pi and T attenuators of the templates: the designs accepted are the brute force's.
TEST(SolveWorstCase, PadsAcceptWhatTheBruteForceAccepts) {
  const PartsSet e96 = seriesParts(R, "E96", 10, 1e6, 1, 0.01);
  const PartsSet e192 = seriesParts(R, "E192", 10, 1e6, 1, 0.01);
  const auto parallel = [](double a, double b) { return a * b / (a + b); };
  const struct Case {
    Problem problem;
    Formula zin;
    Formula attenuation;
    double accuracy;
    std::size_t passing;  // at least, where the interval bound alone passed fewer
  } cases[] = {
      {{"Zin = Rs || (Rp + (Rs || Z)); A = 20*log((Rp + (Rs || Z))/(Rs || Z))",
        {{"Rs", e192}, {"Rp", e192}, {"Z", ValueRange{50, 50}}},
        {{"A", 6, 0.03}, {"Zin", 50, 0.03}},
        {},
        {}},
       [&](const std::vector<double>& x) { return parallel(x[0], x[1] + parallel(x[0], x[2])); },
       [&](const std::vector<double>& x) {
         return 20 * std::log10((x[1] + parallel(x[0], x[2])) / parallel(x[0], x[2]));
       },
       0.03,
       36},  // 29 by the bound
      {{"Zin = Ra + (Rb || (Ra + Z)); A = 20*log((Ra + (Rb || (Ra + Z)))/(Rb || (Ra + Z)) * (Ra + Z)/Z)",
        {{"Ra", e96}, {"Rb", e96}, {"Z", ValueRange{75, 75}}},
        {{"A", 10, 0.02}, {"Zin", 75, 0.02}},
        {},
        {}},
       [&](const std::vector<double>& x) { return x[0] + parallel(x[1], x[0] + x[2]); },
       [&](const std::vector<double>& x) {
         const double shunt = parallel(x[1], x[0] + x[2]);
         return 20 * std::log10((x[0] + shunt) / shunt * (x[0] + x[2]) / x[2]);
       },
       0.02,
       2},  // 1 by the bound, and another leading
  };
  for (const Case& c : cases) {
    const SolveRequest request = makeRequest(c.problem);
    const SolveOutcome outcome = expectSamePassingSet(
        request,
        [&](const std::vector<const Network*>& choice) {
          // The corners alone are points of the box: past the window there, the grid adds nothing.
          const auto box = boxOf(request, choice);
          const auto worst = [&](int points) {
            return std::max(worstOf(gridRange(c.attenuation, box, points), request.targets[0].value),
                            worstOf(gridRange(c.zin, box, points), request.targets[1].value));
          };
          const double corners = worst(2);
          return corners > c.accuracy ? corners : worst(21);
        },
        c.accuracy, c.passing);
    if (c.passing == 2) {
      // The T pad's best design, refused on its bound of 2.44 %.
      ASSERT_FALSE(outcome.results.empty());
      EXPECT_EQ(outcome.results[0].variables[0].value, 39.2);
      EXPECT_EQ(outcome.results[0].variables[1].value, 52.3);
      EXPECT_NEAR(outcome.results[0].worstError, 0.01682, kPrinted);
    }
  }
}

// Eight quantities each off their monotone side: the split budget is spent, and the bound marked
// as such still holds the true range (at the corners: each factor least at opposite ends).
TEST(SolveWorstCase, BeyondTheBudgetTheBoundHoldsTheTruth) {
  std::vector<std::pair<std::string, std::variant<PartsSet, ValueRange>>> quantities;
  for (int i = 1; i <= 8; ++i) quantities.emplace_back("R" + std::to_string(i), ownParts(R, {1e3}, 0.01));
  const Problem problem{"P = R1*R2/(R1 + R2)^2*R3*R4/(R3 + R4)^2*R5*R6/(R5 + R6)^2*R7*R8/(R7 + R8)^2",
                        quantities,
                        {{"P", 1.0 / 256, 0.05}},
                        {},
                        {}};
  const SolveRequest request = makeRequest(problem);
  const Network r = request.quantities[0].networks->network(0);
  const std::vector<const Network*> choice(8, &r);
  const std::optional<SolveResult> result = assess(request, choice);
  ASSERT_TRUE(result);
  const TargetOutcome& p = result->targets[0];
  EXPECT_FALSE(p.exact);
  const mpq_class factor = mpq_class(99, 100) * mpq_class(101, 100) / 4;
  EXPECT_LE(p.min, mpq_class(factor * factor * factor * factor).get_d());
  EXPECT_GE(p.max, 1.0 / 256);
}

}  // namespace
}  // namespace compcalc::solve
