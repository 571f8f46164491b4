// The meet-in-the-middle divider search against the product of both network lists.
#include <gtest/gtest.h>

#include <random>

#include "compcalc/model/series_tables.hpp"
#include "compcalc/search/divider.hpp"
#include "search_fixtures.hpp"

namespace compcalc {
namespace {

using testing::expectSameResults;
using testing::ownParts;

// Every pair of the request's networks that passes every limit, best first.
std::vector<Result> bruteForce(const DividerRequest& request, std::size_t top) {
  const NetworkList list = buildNetworks(request.resistors);
  std::vector<Result> passing;
  for (const Network& upper : list.networks) {
    for (const Network& lower : list.networks) {
      Result result = dividerResult(request, list, upper, lower);
      if (passesDividerLimits(request, result)) passing.push_back(std::move(result));
    }
  }
  return testing::rankedBruteForce(std::move(passing), top);
}

DividerRequest divider(double vin, double vout, PartsSet resistors) {
  DividerRequest request;
  request.supply = vin;
  request.target = vout;
  request.resistors = std::move(resistors);
  return request;
}

TEST(DividerSearch, MatchesBruteForceOnSeriesSets) {
  DividerRequest plain = divider(
      12, 3.3, ownParts(ComponentKind::resistor, seriesValues(*seriesMantissas("E12"), 100, 4700), 2, 0.01));
  // Equal networks give the ratio exactly: the best window shrinks to single points.
  DividerRequest half = divider(10, 5, plain.resistors);
  // A load that takes most of the current, under a power limit that binds.
  DividerRequest heavyLoad = divider(12, 2, plain.resistors);
  heavyLoad.load = 470;
  heavyLoad.powerMax = 0.05;
  DividerRequest limited = plain;
  limited.load = 35e3;
  limited.powerMax = 0.02;
  limited.accuracy = 0.03;
  limited.prefer.values = {1000, 4700};
  DividerRequest threeParts =
      divider(5, 1.2, ownParts(ComponentKind::resistor, {1000, 2200, 4700, 10000}, 3, 0.05));
  threeParts.total = ValueRange{3000, 20000};
  threeParts.currentMax = 1e-3;
  DividerRequest regulator = divider(1.25, 5, plain.resistors);
  regulator.circuit = FeedbackCircuit::regulator;
  regulator.adjustCurrent = 50e-6;
  regulator.supplyTolerance = 0.02;
  for (const auto& [name, request] : {std::pair{"plain", plain},
                                      {"limited", limited},
                                      {"three parts", threeParts},
                                      {"regulator", regulator},
                                      {"half", half}}) {
    const std::vector<Result> all = bruteForce(request, 0);
    for (const std::size_t top : {1u, 10u, 50u}) {
      const std::vector<Result> best(all.begin(), all.begin() + static_cast<long>(std::min(top, all.size())));
      expectSameResults(searchDivider(request, top).results, best,
                        std::string(name) + " top " + std::to_string(top));
    }
    // Every passing pair, when the board asks for all (an accuracy keeps the list finite).
    if (request.accuracy)
      expectSameResults(searchDivider(request, std::nullopt).results, all, std::string(name) + ", all");
  }
}

TEST(DividerSearch, MatchesBruteForceOnRandomSets) {
  std::mt19937_64 random(11);
  for (int round = 0; round < 60; ++round) {
    const int maxParts = 1 + round % 3;
    const std::size_t count = maxParts == 3 ? 4 : 9;
    DividerRequest request =
        divider(0, 0,
                ownParts(ComponentKind::resistor, testing::randomStock(random, count, 10, 1e5), maxParts,
                         0.001 * static_cast<double>(random() % 50)));
    std::uniform_real_distribution<double> unit(0.02, 0.98);
    request.circuit = round % 4 == 3 ? FeedbackCircuit::regulator : FeedbackCircuit::divider;
    request.supply = request.circuit == FeedbackCircuit::divider ? 1 + 30 * unit(random) : 1.25;
    request.target =
        request.circuit == FeedbackCircuit::divider ? request.supply * unit(random) : 1.25 / unit(random);
    request.supplyTolerance = round % 5 == 0 ? 0.05 : 0;
    if (request.circuit == FeedbackCircuit::divider && round % 2 == 0)
      request.load = 1e3 + 1e5 * unit(random);
    if (request.circuit == FeedbackCircuit::regulator) request.adjustCurrent = 1e-4 * unit(random);
    if (round % 3 == 0) request.powerMax = 1e-3 * unit(random);
    if (round % 7 == 0) request.total = ValueRange{1e3, 1e5};
    if (round % 6 == 2) request.currentMax = 1e-4 * unit(random);
    if (round % 5 == 1) request.accuracy = 0.05 * unit(random);
    if (round % 4 == 1) request.prefer.values = {request.resistors.values[0], request.resistors.values[2]};
    const std::size_t top = 1 + random() % 12;
    expectSameResults(searchDivider(request, top).results, bruteForce(request, top),
                      "round " + std::to_string(round));
    if (request.accuracy) {
      expectSameResults(searchDivider(request, std::nullopt).results, bruteForce(request, 0),
                        "round " + std::to_string(round) + ", all");
    }
  }
}

TEST(DividerSearch, NothingPassingSaysWhatStoppedIt) {
  DividerRequest request = divider(12, 3.3, ownParts(ComponentKind::resistor, {1000, 2200}, 1, 0.05));
  request.accuracy = 0.01;
  SearchOutcome outcome = searchDivider(request, 10);
  EXPECT_TRUE(outcome.results.empty());
  // Single parts give 1k/3k2 at best, 14 % off.
  EXPECT_NE(outcome.shortfall.find("The best worst-case error with these parts is"), std::string::npos)
      << outcome.shortfall;
  EXPECT_NE(outcome.shortfall.find("more than the accuracy of 1.000 % asked"), std::string::npos)
      << outcome.shortfall;

  request = divider(12, 6, ownParts(ComponentKind::resistor, {1000, 2200}, 2, 0.01));
  request.accuracy = 0.05;
  request.powerMax = 0.001;  // the largest lower, 2k2+2k2 at 6 V, still takes 4.1 mW per part
  outcome = searchDivider(request, 10);
  EXPECT_TRUE(outcome.results.empty());
  EXPECT_NE(outcome.shortfall.find("inside the accuracy of 5.000 % asked"), std::string::npos)
      << outcome.shortfall;
  EXPECT_NE(outcome.shortfall.find("No pair of these parts meets --power 1 mW."), std::string::npos)
      << outcome.shortfall;
}

// Equal parts halve the input exactly, and at the ends of a 1 % tolerance the worst case is exactly
// 1 %: an accuracy of 1 % takes them, whatever the last bit of the double arithmetic says.
TEST(DividerSearch, AWorstCaseEqualToTheAccuracyPasses) {
  for (const double tolerance : {0.01, 0.001, 0.05}) {
    DividerRequest request = divider(
        10, 5,
        ownParts(ComponentKind::resistor, seriesValues(*seriesMantissas("E12"), 1000, 10000), 1, tolerance));
    request.accuracy = tolerance;
    const SearchOutcome outcome = searchDivider(request, std::nullopt);
    EXPECT_EQ(outcome.results.size(), 13U) << tolerance;  // 1k to 10k, each over itself
  }
}

}  // namespace
}  // namespace compcalc
