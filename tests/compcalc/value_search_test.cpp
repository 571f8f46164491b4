// The value search against every network of the set, ranked on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>

#include "compcalc/model/network.hpp"
#include "compcalc/model/series_tables.hpp"
#include "compcalc/search/search_threads.hpp"
#include "compcalc/search/value.hpp"
#include "search_fixtures.hpp"

namespace compcalc {
namespace {

using testing::Reference;

// Whether some network of `parts` less one part, the rest alone or in series or parallel, is within
// `accepted` of the target.
bool trimmed(const std::vector<double>& parts, double target, double accepted) {
  const auto near = [&](double value) { return std::fabs(value - target) / target <= accepted; };
  for (std::size_t left = 0; parts.size() > 1 && left < parts.size(); ++left) {
    std::vector<double> rest = parts;
    rest.erase(rest.begin() + static_cast<long>(left));
    if (rest.size() == 1) {
      if (near(rest[0])) return true;
      continue;
    }
    const double sum = rest[0] + rest[1];
    const double product = rest[0] * rest[1] / sum;
    if (near(sum) || near(product)) return true;  // series and parallel, for either kind
  }
  return false;
}

std::vector<Reference> bruteForce(const ValueRequest& request, std::size_t top) {
  const NetworkList list = buildNetworks(request.parts);
  // The window the simple order's trims are measured against: the accuracy, or the best error plus
  // the tolerance when that best is near the target.
  double best = std::numeric_limits<double>::infinity();
  for (const Network network : list)
    best = std::min(best, std::fabs(network.value - request.target) / request.target);
  const double accepted = request.accuracy                         ? *request.accuracy
                          : best <= 0.10 + request.parts.tolerance ? best + request.parts.tolerance
                                                                   : -1;
  std::vector<Reference> all;
  for (const Network network : list) {
    if (request.rank == RankOrder::simple &&
        trimmed(networkParts(list, network), request.target, accepted * (1 + 1e-12)))
      continue;
    const double error = (network.value - request.target) / request.target;
    Reference reference{{networkText(list, network)},
                        std::fabs(error),
                        std::fabs(error),
                        0,
                        0,
                        {network.value},
                        {network.value, error, network.value * (1 - request.parts.tolerance),
                         network.value * (1 + request.parts.tolerance)},
                        0,
                        {},
                        0};
    testing::countParts(list, {&network}, request.prefer.values, reference);
    if (request.accuracy && !(reference.worstError <= *request.accuracy * (1 + 1e-12))) continue;
    all.push_back(std::move(reference));
  }
  return testing::ranked(std::move(all), top, request.rank,
                         testing::windowOf(request.accuracy, request.parts.tolerance));
}

TEST(ValueSearch, MatchesBruteForce) {
  ValueRequest request;
  request.parts =
      testing::ownParts(ComponentKind::resistor, seriesValues(*seriesMantissas("E12"), 100, 10e3), 3, 0.01);
  request.prefer.values = {1000, 4700};
  // Inside the range, below and above it, and one that a single part meets exactly; in the window
  // of the best plus the tolerance, and inside accuracies that take many networks.
  for (const double target : {5100.0, 1.0, 1e9, 3300.0}) {
    for (const std::optional<double> accuracy :
         {std::optional<double>(), std::optional(0.05), std::optional(2.0)}) {
      for (const RankOrder order : {RankOrder::simple, RankOrder::error}) {
        request.target = target;
        request.accuracy = accuracy;
        request.rank = order;
        const std::string name = std::to_string(target) +
                                 (accuracy ? " within " + std::to_string(*accuracy) : "") +
                                 (order == RankOrder::simple ? ", simple" : ", error");
        const std::vector<Reference> all = bruteForce(request, 0);
        for (const int threads : testing::kThreadCounts) {
          setSearchThreads(threads);
          const std::string run = name + ", " + std::to_string(threads) + " threads";
          for (const std::size_t top : {1u, 8u, 40u}) {
            const std::vector<Reference> best(
                all.begin(), all.begin() + static_cast<long>(std::min<std::size_t>(top, all.size())));
            testing::expectSameResults(searchValue(request, top, testing::noDeadline()).results, best,
                                       run + " top " + std::to_string(top));
          }
          testing::expectSameResults(searchValue(request, std::nullopt, testing::noDeadline()).results, all,
                                     run + ", all");
        }
      }
    }
  }
  request.accuracy.reset();
  EXPECT_EQ(searchValue(request, 1, testing::noDeadline()).results.at(0).networks[0].text, "3k3");
  EXPECT_TRUE(searchValue(request, 0, testing::noDeadline()).results.empty());
}

// Random stock: values of no series, ties on the error between networks of one and of two values.
TEST(ValueSearch, MatchesBruteForceOnRandomSets) {
  std::mt19937_64 random(17);
  for (int round = 0; round < 30; ++round) {
    ValueRequest request;
    request.parts = testing::ownParts(ComponentKind::resistor, testing::randomStock(random, 6, 10, 1e5),
                                      1 + round % 3, 0.001 * static_cast<double>(random() % 50));
    request.target = request.parts.values[random() % 6] * (round % 2 == 0 ? 1 : 1.37);
    if (round % 3 == 1) request.accuracy = 0.2;
    if (round % 4 == 2) request.prefer.values = {request.parts.values[1]};
    const std::size_t top = 1 + random() % 12;
    for (const RankOrder order : {RankOrder::simple, RankOrder::error}) {
      request.rank = order;
      const std::string name =
          "round " + std::to_string(round) + (order == RankOrder::simple ? ", simple" : ", error");
      const std::vector<Reference> all = bruteForce(request, 0);
      testing::expectSameResults(searchValue(request, top, testing::noDeadline()).results,
                                 testing::prefix(all, top), name);
      testing::expectSameResults(searchValue(request, std::nullopt, testing::noDeadline()).results,
                                 bruteForce(request, 0), name + ", all");
    }
  }
}

// Exact ties: 900 Ω and 1k1 are both 10 % off 1 kΩ, as are 550 Ω and 1k45. Inside an accuracy
// that takes them all, one part before two, then one value before two, and then the error; by
// error, 900R and 550R+550R (10 %) come first, one part before two. Of the tie 900R and 1k1 (outside
// --prefer both), 1k1 of E24 comes before 900R of no series.
TEST(ValueSearch, TiesFallToPartsThenPreferThenValue) {
  ValueRequest request;
  request.target = 1000;
  request.accuracy = 0.5;
  request.parts = testing::ownParts(ComponentKind::resistor, {550, 900}, 2, 0.01);
  request.prefer.values = {550};
  // 550R+550R and 550R+900R hold 550R, which meets 50 % alone: trims the simple order leaves out.
  testing::expectTexts(searchValue(request, 4, testing::noDeadline()).results, {"900R", "550R"}, "simple");
  request.rank = RankOrder::error;
  testing::expectTexts(searchValue(request, 2, testing::noDeadline()).results, {"900R", "550R+550R"},
                       "error");
  request.parts = testing::ownParts(ComponentKind::resistor, {900, 1100}, 1, 0.01);
  testing::expectTexts(searchValue(request, 2, testing::noDeadline()).results, {"1k1", "900R"}, "series");
}

TEST(ValueSearch, CapacitorsInParallelAdd) {
  ValueRequest request;
  request.target = 122e-9;
  request.parts = testing::ownParts(ComponentKind::capacitor, {22e-9, 100e-9}, 2, 0.05);
  const std::vector<Result> results = searchValue(request, 1, testing::noDeadline()).results;
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].networks[0].text, "22n||100n");
}

}  // namespace
}  // namespace compcalc
