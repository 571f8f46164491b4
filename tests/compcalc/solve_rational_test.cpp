// The worst case of compcalc solve against exact rationals: for monotone formulas, the range over
// every corner of the tolerances and constant ranges, computed in GMP's rationals.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "compcalc/solve/search.hpp"
#include "solve_fixtures.hpp"

namespace compcalc::solve {
namespace {

using testing::makeRequest;
using testing::Problem;
using testing::seriesParts;

constexpr auto R = ComponentKind::resistor;

// The exact range of a monotone formula over the corners, in rationals, against the search's.
TEST(SolveSearch, WorstCaseMatchesRationalCorners) {
  const Problem problem{"G = 1 + R2/R1; H = R2/(R1 + R2) * Vs",
                        {{"R2", seriesParts(R, "E24", 100, 100e3, 2, 0.01)},
                         {"R1", seriesParts(R, "E24", 100, 100e3, 2, 0.01)},
                         {"Vs", ValueRange{11.4, 12.6}}},
                        {{"G", 11, 1e6}, {"H", 11, 1e6}},
                        {},
                        {}};
  const SolveRequest request = makeRequest(problem);
  const NetworkList& list = *request.quantities[0].networks;
  std::mt19937_64 random(3);
  std::uniform_int_distribution<std::size_t> pick(0, list.size() - 1);
  for (int sample = 0; sample < 200; ++sample) {
    const Network r1 = list.network(pick(random));
    const Network r2 = list.network(pick(random));
    const std::optional<SolveResult> result = assess(request, {&r1, &r2});
    ASSERT_TRUE(result);
    const mpq_class t(0.01);
    std::vector<mpq_class> g;
    std::vector<mpq_class> h;
    for (int corner = 0; corner < 8; ++corner) {
      const mpq_class a = mpq_class(r1.value) * (corner & 1 ? mpq_class(1 + t) : mpq_class(1 - t));
      const mpq_class b = mpq_class(r2.value) * (corner & 2 ? mpq_class(1 + t) : mpq_class(1 - t));
      const mpq_class vs(corner & 4 ? 12.6 : 11.4);
      g.push_back(1 + b / a);
      h.push_back(b / (a + b) * vs);
    }
    const auto check = [&](const TargetOutcome& outcome, const std::vector<mpq_class>& corners) {
      EXPECT_TRUE(outcome.exact);
      const double min = std::min_element(corners.begin(), corners.end())->get_d();
      const double max = std::max_element(corners.begin(), corners.end())->get_d();
      EXPECT_NEAR(outcome.min, min, 1e-14 * std::fabs(min));
      EXPECT_NEAR(outcome.max, max, 1e-14 * std::fabs(max));
    };
    check(result->targets[0], g);
    check(result->targets[1], h);
  }
}

}  // namespace
}  // namespace compcalc::solve
