// The value search against every network of the set, ranked on its own.
#include <gtest/gtest.h>

#include <cmath>

#include "compcalc/model/network.hpp"
#include "compcalc/model/series_tables.hpp"
#include "compcalc/search/value.hpp"
#include "search_fixtures.hpp"

namespace compcalc {
namespace {

using testing::Reference;

std::vector<Reference> bruteForce(const ValueRequest& request, std::size_t top) {
  const NetworkList list = buildNetworks(request.parts);
  std::vector<Reference> all;
  for (const Network& network : list.networks) {
    const double error = (network.value - request.target) / request.target;
    Reference reference{
        {networkText(list, network)}, std::fabs(error), std::fabs(error), 0, 0, {network.value},
        {network.value, error}};
    testing::countParts(list, {&network}, request.prefer.values, reference);
    all.push_back(std::move(reference));
  }
  return testing::ranked(std::move(all), top);
}

TEST(ValueSearch, MatchesBruteForce) {
  ValueRequest request;
  request.parts =
      testing::ownParts(ComponentKind::resistor, seriesValues(*seriesMantissas("E12"), 100, 10e3), 3, 0.01);
  request.prefer.values = {1000, 4700};
  // Inside the range, below and above it, and one that a single part meets exactly.
  for (const double target : {5100.0, 1.0, 1e9, 3300.0}) {
    request.target = target;
    const std::vector<Reference> all = bruteForce(request, 0);
    for (const std::size_t top : {1u, 8u, 40u}) {
      const std::vector<Reference> best(all.begin(), all.begin() + static_cast<long>(top));
      testing::expectSameResults(searchValue(request, top).results, best,
                                 std::to_string(target) + " top " + std::to_string(top));
    }
    // Every network when the search is not limited to a count.
    testing::expectSameResults(searchValue(request, std::nullopt).results, all,
                               std::to_string(target) + ", all");
  }
  EXPECT_EQ(searchValue(request, 1).results.at(0).networks[0].text, "3k3");
  EXPECT_TRUE(searchValue(request, 0).results.empty());
}

// Exact ties: 900 Ω and 1k1 are both 10 % off 1 kΩ, as are 550 Ω and 1k45. The parts, the values
// outside --prefer, then the value decide, in that order.
TEST(ValueSearch, TiesFallToPartsThenPreferThenValue) {
  ValueRequest request;
  request.target = 1000;
  request.parts = testing::ownParts(ComponentKind::resistor, {550, 900}, 2, 0.01);
  request.prefer.values = {550};
  testing::expectTexts(searchValue(request, 4).results, {"900R", "550R+550R", "550R", "550R+900R"}, "parts");
  request.parts = testing::ownParts(ComponentKind::resistor, {900, 1100}, 1, 0.01);
  testing::expectTexts(searchValue(request, 2).results, {"900R", "1k1"}, "values");
}

TEST(ValueSearch, CapacitorsInParallelAdd) {
  ValueRequest request;
  request.target = 122e-9;
  request.parts = testing::ownParts(ComponentKind::capacitor, {22e-9, 100e-9}, 2, 0.05);
  const std::vector<Result> results = searchValue(request, 1).results;
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].networks[0].text, "22n||100n");
}

}  // namespace
}  // namespace compcalc
