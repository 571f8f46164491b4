// The windowed timing search against every choice of the three networks.
#include <gtest/gtest.h>

#include <random>

#include "compcalc/model/worst_case.hpp"
#include "compcalc/search/timing.hpp"
#include "search_fixtures.hpp"

namespace compcalc {
namespace {

using testing::expectSameResults;
using testing::ownParts;

std::vector<Result> bruteForce(const TimingRequest& request, std::size_t top) {
  const NetworkList resistors = buildNetworks(request.resistors);
  const NetworkList capacitors = buildNetworks(request.capacitors);
  std::vector<Result> passing;
  for (const Network& high : resistors.networks) {
    for (const Network& low : resistors.networks) {
      for (const Network& capacitor : capacitors.networks) {
        Result result = timingResult(request, resistors, capacitors, high, low, capacitor);
        if (!request.accuracy || result.worstError <= acceptedWorstError(*request.accuracy))
          passing.push_back(std::move(result));
      }
    }
  }
  return testing::rankedBruteForce(std::move(passing), top);
}

TEST(TimingSearch, MatchesBruteForceOnRandomSets) {
  std::mt19937_64 random(13);
  for (int round = 0; round < 40; ++round) {
    TimingRequest request;
    request.circuit = round % 2 == 0 ? TimerCircuit::steered : TimerCircuit::astable;
    // Every tenth round many capacitor networks and few results, so that the seeds take a stride.
    const bool manyCapacitors = round % 10 == 9;
    request.resistors =
        ownParts(ComponentKind::resistor, testing::randomStock(random, 5, 1e3, 1e6),
                 manyCapacitors ? 1 : 1 + round % 2, 0.001 * static_cast<double>(random() % 30));
    request.capacitors =
        ownParts(ComponentKind::capacitor, testing::randomStock(random, manyCapacitors ? 8 : 3, 1e-9, 1e-6),
                 manyCapacitors ? 3 : 1 + round % 3 / 2, 0.01 * static_cast<double>(random() % 10));
    std::uniform_real_distribution<double> unit(0.05, 0.95);
    const double period = 1e-4 * (1 + 100 * unit(random));
    const double duty = request.circuit == TimerCircuit::astable ? 0.5 + unit(random) / 2.1 : unit(random);
    request.high = duty * period;
    request.low = (1 - duty) * period;
    if (round % 3 == 0) request.factor = 0.41;
    if (request.circuit == TimerCircuit::astable) request.factor = std::log(2.0);
    if (round % 4 == 1) request.accuracy = 0.2 * unit(random);
    if (round % 5 == 2) request.prefer.values = {request.resistors.values[1], request.capacitors.values[0]};
    const std::size_t top = manyCapacitors ? 1 + random() % 2 : 1 + random() % 15;
    expectSameResults(searchTiming(request, top).results, bruteForce(request, top),
                      "round " + std::to_string(round));
    if (request.accuracy) {
      expectSameResults(searchTiming(request, std::nullopt).results, bruteForce(request, 0),
                        "round " + std::to_string(round) + ", all");
    }
  }
}

TEST(TimingSearch, AstableChargesThroughBothResistors) {
  TimingRequest request;
  request.circuit = TimerCircuit::astable;
  request.resistors = ownParts(ComponentKind::resistor, {10e3}, 1, 0);
  request.capacitors = ownParts(ComponentKind::capacitor, {100e-9}, 1, 0);
  request.high = std::log(2.0) * 20e3 * 100e-9;
  request.low = std::log(2.0) * 10e3 * 100e-9;
  request.accuracy = 1e-12;  // exactly reachable: a window of one point
  const SearchOutcome outcome = searchTiming(request, 1);
  ASSERT_EQ(outcome.results.size(), 1u);
  EXPECT_EQ(outcome.results[0].quantity("worst_error"), 0);
  EXPECT_NEAR(outcome.results[0].quantity("duty"), 2.0 / 3, 1e-15);
}

}  // namespace
}  // namespace compcalc
