// The solve search against an independent brute force: every combination of networks, each
// formula written out here in C++, the worst case taken over every corner of the tolerances and
// constant ranges; the same results in the same order. And a formula that is not monotone, whose
// interval bound is shown and used.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <tuple>
#include <variant>

#include "compcalc/model/network.hpp"
#include "compcalc/model/series_tables.hpp"
#include "compcalc/model/worst_case.hpp"
#include "compcalc/solve/search.hpp"
#include "search_fixtures.hpp"
#include "solve_fixtures.hpp"

namespace compcalc::solve {
namespace {

using ::compcalc::testing::ownParts;
using testing::makeRequest;
using testing::Problem;
using testing::searchToTheEnd;
using testing::seriesParts;

// One brute-force result: the networks, the ranking key and the worst error.
struct Expected {
  std::vector<double> values;  // in `order`
  int parts = 0;
  int outside = 0;
  double worstError = 0;
};

// The brute force's answer: the best `top` passing, best first, and the least worst error of every
// combination meeting the bounds.
struct BruteForce {
  std::vector<Expected> results;
  std::optional<double> bestReachable;
};

// Every combination; `outputs` gives the targets' values then the bounds' at the quantities (in
// order of first use). `order` lists the variables' quantity indices as results list them.
BruteForce bruteForce(const Problem& problem, const SolveRequest& request,
                      const std::vector<std::size_t>& order,
                      const std::function<std::vector<double>(const std::vector<double>&)>& outputs,
                      std::size_t top) {
  const std::size_t n = problem.quantities.size();
  std::vector<const NetworkList*> lists(n, nullptr);
  for (std::size_t q = 0; q < n; ++q) {
    if (request.quantities[q].variable) lists[q] = request.quantities[q].networks.get();
  }
  std::vector<Expected> all;
  std::optional<double> bestReachable;
  std::vector<std::size_t> index(n, 0);
  for (bool more = true; more;) {
    std::vector<double> nominal(n);
    for (std::size_t q = 0; q < n; ++q) {
      nominal[q] = lists[q] ? lists[q]->value(index[q]) : request.quantities[q].nominal;
    }
    const std::vector<double> atNominal = outputs(nominal);
    std::vector<double> low = atNominal;
    std::vector<double> high = atNominal;
    for (std::size_t corner = 0; corner < (std::size_t{1} << n); ++corner) {
      std::vector<double> at(n);
      for (std::size_t q = 0; q < n; ++q) {
        const bool up = (corner >> q) & 1;
        const Quantity& quantity = request.quantities[q];
        at[q] = lists[q] ? nominal[q] * (1 + (up ? 1 : -1) * quantity.parts.tolerance)
                         : (up ? quantity.max : quantity.min);
      }
      const std::vector<double> values = outputs(at);
      for (std::size_t k = 0; k < values.size(); ++k) {
        low[k] = std::min(low[k], values[k]);
        high[k] = std::max(high[k], values[k]);
      }
    }
    bool passes = true;
    Expected expected;
    for (std::size_t t = 0; t < problem.targets.size(); ++t) {
      const auto& [name, value, accuracy] = problem.targets[t];
      const double worst = std::max(value - low[t], high[t] - value) / std::fabs(value);
      passes &= worst <= accuracy * (1 + 1e-12);
      expected.worstError = std::max(expected.worstError, worst);
    }
    bool meetsBounds = true;
    for (std::size_t b = 0; b < problem.bounds.size(); ++b) {
      const auto& [text, atMost, limit] = problem.bounds[b];
      const std::size_t k = problem.targets.size() + b;
      meetsBounds &= atMost ? high[k] <= limit : low[k] >= limit;
    }
    passes &= meetsBounds;
    if (meetsBounds)
      bestReachable = std::min(bestReachable.value_or(expected.worstError), expected.worstError);
    if (passes) {
      std::vector<double> distinct[2];
      for (const std::size_t q : order) {
        const Network network = lists[q]->network(index[q]);
        expected.values.push_back(network.value);
        expected.parts += partCount(network.shape);
        for (const double part : networkParts(*lists[q], network))
          distinct[lists[q]->kind() == ComponentKind::capacitor].push_back(part);
      }
      for (auto& values : distinct) {
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        for (const double v : values) expected.outside += !request.prefer.contains(v);
      }
      all.push_back(expected);
    }
    more = false;
    for (std::size_t q = 0; q < n; ++q) {
      if (!lists[q]) continue;
      if (++index[q] < lists[q]->size()) {
        more = true;
        break;
      }
      index[q] = 0;
    }
  }
  const auto key = [](const Expected& e) {
    return std::tuple(e.parts, std::llround(e.worstError * 1e5), e.outside, e.values);
  };
  std::sort(all.begin(), all.end(), [&](const Expected& a, const Expected& b) { return key(a) < key(b); });
  if (all.size() > top) all.resize(top);
  return {all, bestReachable};
}

void expectSame(const Problem& problem, const std::vector<std::size_t>& order,
                const std::function<std::vector<double>(const std::vector<double>&)>& outputs,
                std::size_t top) {
  const SolveRequest request = makeRequest(problem);
  ASSERT_EQ(variableOrder(request), order) << problem.formulas;
  const std::vector<Expected> expected = bruteForce(problem, request, order, outputs, top).results;
  const SolveOutcome outcome = searchToTheEnd(request, top);
  ASSERT_EQ(outcome.results.size(), expected.size()) << problem.formulas;
  ASSERT_FALSE(expected.empty()) << problem.formulas << ": the case should have results";
  for (std::size_t r = 0; r < expected.size(); ++r) {
    const SolveResult& result = outcome.results[r];
    std::vector<double> values;
    for (const PlacedNetwork& network : result.variables) values.push_back(network.value);
    EXPECT_EQ(values, expected[r].values) << problem.formulas << " result " << r;
    EXPECT_EQ(result.partCount, expected[r].parts) << problem.formulas << " result " << r;
    EXPECT_EQ(result.outsidePreferred, expected[r].outside) << problem.formulas << " result " << r;
    EXPECT_NEAR(result.worstError, expected[r].worstError, 1e-13) << problem.formulas << " result " << r;
    for (const TargetOutcome& target : result.targets) EXPECT_TRUE(target.exact) << problem.formulas;
  }
}

// The least worst error of every combination meeting the bounds, each through the search's own
// assessment: what the search's best reachable must equal exactly.
std::optional<double> everyCombinationAssessed(SolveRequest request) {
  for (Target& target : request.targets) target.accuracy = std::numeric_limits<double>::infinity();
  const std::vector<std::size_t> order = variableOrder(request);
  std::vector<std::size_t> index(order.size(), 0);
  std::optional<double> best;
  for (;;) {
    std::vector<Network> networks;
    for (std::size_t v = 0; v < order.size(); ++v)
      networks.push_back(request.quantities[order[v]].networks->network(index[v]));
    std::vector<const Network*> choice;
    for (const Network& network : networks) choice.push_back(&network);
    if (const std::optional<SolveResult> result = assess(request, choice))
      best = std::min(best.value_or(result->worstError), result->worstError);
    std::size_t v = 0;
    for (; v < order.size(); ++v) {
      if (++index[v] < request.quantities[order[v]].networks->size()) break;
      index[v] = 0;
    }
    if (v == order.size()) return best;
  }
}

constexpr auto R = ComponentKind::resistor;
constexpr auto C = ComponentKind::capacitor;

TEST(SolveSearch, OneFormulaTwoVariablesAsBruteForce) {
  // G = 1 + R2/R1: R2 comes first in the formula, R1 first in the results.
  Problem problem{
      "G = 1 + R2/R1",
      {{"R2", seriesParts(R, "E12", 100, 10e3, 2, 0.01)}, {"R1", seriesParts(R, "E12", 100, 10e3, 2, 0.01)}},
      {{"G", 11, 0.025}},
      {},
      {1e3, 10e3}};
  expectSame(
      problem, {1, 0}, [](const std::vector<double>& q) { return std::vector<double>{1 + q[0] / q[1]}; }, 40);
  // Every passing one, and with a bound on the total.
  problem.bounds = {{"R1 + R2", true, 20e3}};
  expectSame(
      problem, {1, 0},
      [](const std::vector<double>& q) {
        return std::vector<double>{1 + q[0] / q[1], q[1] + q[0]};
      },
      100000);
}

// A deadline already passed ends the walk at its first look at the clock, after its first 64
// combinations: the best of those, marked as cut, the same on any machine.
TEST(SolveSearch, ATimeLimitKeepsTheBestOfWhatWasWalked) {
  const Problem problem{
      "G = 1 + R2/R1",
      {{"R2", seriesParts(R, "E96", 10, 1e6, 2, 0.01)}, {"R1", seriesParts(R, "E96", 10, 1e6, 2, 0.01)}},
      {{"G", 2, 0.02}},
      {},
      {}};
  const SolveRequest request = makeRequest(problem);
  const SolveOutcome cut = searchSolve(request, 2, Deadline(Deadline::Clock::now()));
  EXPECT_TRUE(cut.timeLimitReached);
  ASSERT_EQ(cut.results.size(), 2u);
  const SolveOutcome whole = searchToTheEnd(request, 2);
  EXPECT_FALSE(whole.timeLimitReached);
  // The walk goes fewest parts first, so the cut one's best are one-part pairs it had reached.
  for (const SolveResult& result : cut.results) EXPECT_EQ(result.partCount, 2);
}

TEST(SolveSearch, TwoFormulasThreeVariablesWithAConstantAndABound) {
  const Problem problem{"Vh = Vs*(R2 + R3)/(R1 + R2 + R3); Vl = Vs*R3/(R1 + R2 + R3)",
                        {{"Vs", ValueRange{4.95, 5.05}},
                         {"R2", seriesParts(R, "E12", 1e3, 100e3, 1, 0.01)},
                         {"R3", seriesParts(R, "E12", 1e3, 100e3, 1, 0.01)},
                         {"R1", seriesParts(R, "E24", 1e3, 100e3, 1, 0.005)}},
                        {{"Vh", 3.3, 0.03}, {"Vl", 1.5, 0.04}},
                        {{"R1 + R2 + R3", true, 60e3}},
                        {}};
  expectSame(
      problem, {3, 1, 2},
      [](const std::vector<double>& q) {
        const double total = q[3] + q[1] + q[2];
        return std::vector<double>{q[0] * (q[1] + q[2]) / total, q[0] * q[2] / total, q[3] + q[1] + q[2]};
      },
      200);
}

TEST(SolveSearch, RandomStockResistorsAndCapacitors) {
  std::mt19937_64 random(21);
  for (int round = 0; round < 3; ++round) {
    const std::vector<double> resistors = ::compcalc::testing::randomStock(random, 30, 1e3, 1e6);
    const std::vector<double> capacitors = ::compcalc::testing::randomStock(random, 8, 1e-9, 1e-6);
    const Problem problem{"fc = 1/(2*pi*R*C)",
                          {{"R", ownParts(R, resistors, 2, 0.01)}, {"C", ownParts(C, capacitors, 2, 0.05)}},
                          {{"fc", 1e3, 0.08}},
                          {},
                          {resistors[3], capacitors[1]}};
    expectSame(
        problem, {1, 0},
        [](const std::vector<double>& q) {
          return std::vector<double>{1 / (2 * std::numbers::pi * q[0] * q[1])};
        },
        25);
  }
}

TEST(SolveSearch, NothingToSolveForEnumeratesEveryCombination) {
  // (R1 - R2)^2 falls and rises over the reach, so neither variable can be solved for; each
  // passing pair is far enough apart to be monotone over its own tolerances.
  const Problem problem{
      "D = (R1 - R2)^2",
      {{"R1", seriesParts(R, "E12", 100, 20e3, 1, 0.01)}, {"R2", seriesParts(R, "E12", 100, 20e3, 1, 0.01)}},
      {{"D", 1e6, 0.1}},
      {},
      {}};
  const SolveRequest request = makeRequest(problem);
  EXPECT_NE(searchToTheEnd(request, 10).method.find("every combination evaluated"), std::string::npos);
  expectSame(
      problem, {0, 1},
      [](const std::vector<double>& q) { return std::vector<double>{(q[0] - q[1]) * (q[0] - q[1])}; }, 1000);
  // Nothing meets: the best reachable from one more walk over the combinations, a few evaluations each.
  SolveRequest none = request;
  none.targets[0].accuracy = 1e-9;
  const SolveOutcome outcome = searchToTheEnd(none, 10);
  EXPECT_TRUE(outcome.results.empty());
  EXPECT_EQ(outcome.bestReachable, everyCombinationAssessed(none));
  const auto combinations = static_cast<double>(std::pow(request.quantities[0].networks->size(), 2));
  EXPECT_LE(static_cast<double>(outcome.evaluations), 8 * combinations);
}

TEST(SolveSearch, NotMonotoneTheBoundIsShownAndUsed) {
  // Each factor R·R'/(R + R')² peaks at R = R'; with eight quantities on both sides of their peaks
  // the splitting of the box runs out of its budget before the bound of the worst case closes on the
  // true 0.04 % (each factor least at opposite ends): the bound is what the search can prove.
  std::vector<std::pair<std::string, std::variant<PartsSet, ValueRange>>> quantities;
  for (int i = 1; i <= 8; ++i) quantities.emplace_back("R" + std::to_string(i), ownParts(R, {1e3}, 1, 0.01));
  Problem problem{"P = R1*R2/(R1 + R2)^2*R3*R4/(R3 + R4)^2*R5*R6/(R5 + R6)^2*R7*R8/(R7 + R8)^2",
                  quantities,
                  {{"P", 1.0 / 256, 0.05}},
                  {},
                  {}};
  SolveRequest request = makeRequest(problem);
  const Network r = request.quantities[0].networks->network(0);
  const std::optional<SolveResult> result = assess(request, std::vector<const Network*>(8, &r));
  ASSERT_TRUE(result);
  const TargetOutcome& p = result->targets[0];
  EXPECT_FALSE(p.exact);
  EXPECT_LE(p.min, std::pow(0.99 * 1.01 / 4, 4));  // the true least
  EXPECT_GE(p.max, 1.0 / 256);
  EXPECT_GT(p.worstError, 0.0005);
  // Accepted only by the bound: a window the true worst case meets, the bound does not, finds nothing.
  EXPECT_EQ(searchToTheEnd(request, 10).results.size(), 1u);
  request.targets[0].accuracy = 0.0005;
  const SolveOutcome none = searchToTheEnd(request, 10);
  EXPECT_TRUE(none.results.empty());
  ASSERT_TRUE(none.bestReachable);
  EXPECT_NEAR(*none.bestReachable, p.worstError, 1e-15);
}

// With nothing passing, the best reachable worst case comes from a bisection per combination of
// the enumerated variables: the same as assessing every combination, and as the brute force.
TEST(SolveSearch, BestReachableAsEveryCombination) {
  using Outputs = std::function<std::vector<double>(const std::vector<double>&)>;
  const Outputs gain = [](const std::vector<double>& q) {
    return std::vector<double>{1 + q[0] / q[1], q[1] + q[0]};
  };
  const Outputs ladder = [](const std::vector<double>& q) {
    const double total = q[3] + q[1] + q[2];
    return std::vector<double>{q[0] * (q[1] + q[2]) / total, q[0] * q[2] / total, total};
  };
  const Outputs corner = [](const std::vector<double>& q) {
    return std::vector<double>{1 / (2 * std::numbers::pi * q[0] * q[1])};
  };
  const auto e6 = seriesParts(R, "E6", 100, 10e3, 2, 0.01);
  std::mt19937_64 random(18);
  const std::vector<double> resistors = ::compcalc::testing::randomStock(random, 30, 1e3, 1e6);
  const std::vector<double> capacitors = ::compcalc::testing::randomStock(random, 8, 1e-9, 1e-6);
  const std::vector<std::tuple<Problem, Outputs, bool>> cases{
      // the problem, its outputs, any reachable
      {{"G = 1 + R2/R1", {{"R2", e6}, {"R1", e6}}, {{"G", 11, 1e-5}}, {}, {}}, gain, true},
      // The case of the issue with one part each, so that the brute force is quick.
      {{"G = 1 + R2/R1",
        {{"R2", seriesParts(R, "E96", 100, 100e3, 1, 0.01)},
         {"R1", seriesParts(R, "E96", 100, 100e3, 1, 0.01)}},
        {{"G", 11, 1e-4}},
        {},
        {}},
       gain,
       true},
      // Bounds that keep a prefix, a suffix, and nothing of the solved variable's networks.
      {{"G = 1 + R2/R1", {{"R2", e6}, {"R1", e6}}, {{"G", 11, 1e-5}}, {{"R1 + R2", true, 20e3}}, {}},
       gain,
       true},
      {{"G = 1 + R2/R1", {{"R2", e6}, {"R1", e6}}, {{"G", 4.3, 1e-5}}, {{"R1 + R2", false, 15e3}}, {}},
       gain,
       true},
      {{"G = 1 + R2/R1", {{"R2", e6}, {"R1", e6}}, {{"G", 11, 1e-5}}, {{"R1 + R2", false, 1e6}}, {}},
       gain,
       false},
      // Two targets, a constant's range and a bound; a falling formula in both variables.
      {{"Vh = Vs*(R2 + R3)/(R1 + R2 + R3); Vl = Vs*R3/(R1 + R2 + R3)",
        {{"Vs", ValueRange{4.95, 5.05}},
         {"R2", seriesParts(R, "E12", 1e3, 100e3, 1, 0.01)},
         {"R3", seriesParts(R, "E12", 1e3, 100e3, 1, 0.01)},
         {"R1", seriesParts(R, "E24", 1e3, 100e3, 1, 0.005)}},
        {{"Vh", 3.3, 1e-4}, {"Vl", 1.5, 2e-4}},
        {{"R1 + R2 + R3", true, 60e3}},
        {}},
       ladder,
       true},
      {{"fc = 1/(2*pi*R*C)",
        {{"R", ownParts(R, resistors, 2, 0.01)}, {"C", ownParts(C, capacitors, 2, 0.05)}},
        {{"fc", 1e3, 1e-3}},
        {},
        {}},
       corner,
       true},
  };
  for (const auto& [problem, outputs, reachable] : cases) {
    const SolveRequest request = makeRequest(problem);
    const SolveOutcome outcome = searchToTheEnd(request, 10);
    ASSERT_TRUE(outcome.results.empty()) << problem.formulas;
    const std::optional<double> expected =
        bruteForce(problem, request, variableOrder(request), outputs, 1).bestReachable;
    ASSERT_EQ(outcome.bestReachable.has_value(), reachable) << problem.formulas;
    ASSERT_EQ(expected.has_value(), reachable) << problem.formulas;
    EXPECT_EQ(outcome.bestReachable, everyCombinationAssessed(request)) << problem.formulas;
    if (reachable) {
      EXPECT_NEAR(*outcome.bestReachable, *expected, 1e-13) << problem.formulas;
    }
  }
}

// `G = 1 + R2/R1` to 11 within 0.01 % from E96 with two parts per network: nothing meets, and the
// best reachable takes a few bisections for each of the enumerated variable's networks, not a walk
// over the solved variable's networks near the target.
TEST(SolveSearch, NothingMeetsWithWorkLogarithmicPerCombination) {
  const PartsSet e96 = seriesParts(R, "E96", 10, 1e6, 2, 0.01);
  for (const double accuracy : {1e-4, 1e-2}) {
    const Problem problem{"G = 1 + R2/R1", {{"R2", e96}, {"R1", e96}}, {{"G", 11, accuracy}}, {}, {}};
    const SolveRequest request = makeRequest(problem);
    const SolveOutcome outcome = searchToTheEnd(request, 10);
    EXPECT_TRUE(outcome.results.empty());
    ASSERT_TRUE(outcome.bestReachable);
    EXPECT_NEAR(*outcome.bestReachable, 0.01818, 5e-6);  // 1.818 %, as the command prints
    const auto n = static_cast<double>(request.quantities[0].networks->size());
    EXPECT_LE(static_cast<double>(outcome.evaluations), n * 12 * std::log2(n)) << "accuracy " << accuracy;
  }
}

}  // namespace
}  // namespace compcalc::solve
