// The meet-in-the-middle divider search against the product of both network lists, worked out on
// its own over every corner of the tolerances.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "compcalc/model/series_tables.hpp"
#include "compcalc/search/divider.hpp"
#include "search_fixtures.hpp"

namespace compcalc {
namespace {

using testing::expectSameResults;
using testing::ownParts;
using testing::Reference;

// The tolerance factor of one corner's bit: the low or the high end.
double end(unsigned corner, int bit, double tolerance) {
  return (corner >> bit) & 1 ? 1 + tolerance : 1 - tolerance;
}

// Every pair of the request's networks that passes every limit, best first.
std::vector<Reference> bruteForce(const DividerRequest& request, std::size_t top) {
  const NetworkList list = buildNetworks(request.resistors);
  const bool divider = request.circuit == FeedbackCircuit::divider;
  const double load = request.load.value_or(0);
  const double t = request.resistors.tolerance;
  const double target = request.target;
  const auto output = [&](double supply, double upper, double lower) {
    if (!divider) return supply * (1 + upper / lower) + request.adjustCurrent * upper;
    const double loaded = load > 0 ? lower * load / (lower + load) : lower;
    return supply * loaded / (upper + loaded);
  };
  std::vector<Reference> passing;
  for (const Network& upper : list.networks) {
    for (const Network& lower : list.networks) {
      const testing::Extremes extremes = testing::extremesOver(3, [&](unsigned corner) {
        return output(request.supply * end(corner, 0, request.supplyTolerance),
                      upper.value * end(corner, 1, t), lower.value * end(corner, 2, t));
      });
      if (!testing::tellable(extremes, target)) continue;
      const double worst = testing::worstOf(extremes, target);
      if (request.accuracy && !(worst <= *request.accuracy * (1 + 1e-12))) continue;
      const double vout = output(request.supply, upper.value, lower.value);
      // The upper network holds Vin − Vout of a divider and Vout − Vref of a regulator; the lower
      // one Vout and Vref.
      const double upperVolts = divider ? request.supply - vout : vout - request.supply;
      const double lowerVolts = divider ? vout : request.supply;
      const double current = upperVolts / upper.value;
      const double power = std::max(upperVolts * upperVolts * largestPartPowerPerVoltSquared(list, upper),
                                    lowerVolts * lowerVolts * largestPartPowerPerVoltSquared(list, lower));
      const double total = upper.value + lower.value;
      if (request.powerMax && !(power <= *request.powerMax)) continue;
      if (request.currentMax && !(std::fabs(current) <= *request.currentMax)) continue;
      if (request.total && !(total >= request.total->min && total <= request.total->max)) continue;
      const double error = (vout - target) / target;
      Reference reference{{networkText(list, upper), networkText(list, lower)},
                          worst,
                          std::fabs(error),
                          0,
                          0,
                          {upper.value, lower.value},
                          {vout, error, extremes.min, extremes.max, worst, current, power}};
      testing::countParts(list, {&upper, &lower}, request.prefer.values, reference);
      passing.push_back(std::move(reference));
    }
  }
  return testing::ranked(std::move(passing), top);
}

DividerRequest divider(double vin, double vout, PartsSet resistors) {
  DividerRequest request;
  request.supply = vin;
  request.target = vout;
  request.resistors = std::move(resistors);
  return request;
}

DividerRequest regulator(double vref, double vout, PartsSet resistors) {
  DividerRequest request = divider(vref, vout, std::move(resistors));
  request.circuit = FeedbackCircuit::regulator;
  return request;
}

TEST(DividerSearch, MatchesBruteForceOnSeriesSets) {
  const PartsSet e12 =
      ownParts(ComponentKind::resistor, seriesValues(*seriesMantissas("E12"), 100, 4700), 2, 0.01);
  DividerRequest plain = divider(12, 3.3, e12);
  // Equal networks give the ratio exactly: the best window shrinks to single points.
  DividerRequest half = divider(10, 5, e12);
  // A load that takes most of the current, under a power limit that binds.
  DividerRequest heavyLoad = divider(12, 2, e12);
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
  DividerRequest adjustable = regulator(1.25, 5, e12);
  adjustable.adjustCurrent = 50e-6;
  adjustable.supplyTolerance = 0.02;
  // Outputs on both sides of the least that can be told from nothing against the target (2^-54 of
  // it): the smaller ones meet nothing, whatever the rest of the request.
  DividerRequest faintLoad = divider(12, 3.3, e12);
  faintLoad.load = 1e-14;
  const DividerRequest farTarget = regulator(1.25, 1.25 * 10 * std::ldexp(1.0, 54), e12);
  for (const auto& [name, request] : {std::pair{"plain", plain},
                                      {"heavy load", heavyLoad},
                                      {"limited", limited},
                                      {"three parts", threeParts},
                                      {"regulator", adjustable},
                                      {"half", half},
                                      {"faint load", faintLoad},
                                      {"far target", farTarget}}) {
    const std::vector<Reference> all = bruteForce(request, 0);
    for (const std::size_t top : {1u, 10u, 50u}) {
      const std::vector<Reference> best(all.begin(),
                                        all.begin() + static_cast<long>(std::min(top, all.size())));
      expectSameResults(searchDivider(request, top).found.results, best,
                        std::string(name) + " top " + std::to_string(top));
    }
    EXPECT_TRUE(searchDivider(request, 0).found.results.empty()) << name;
    // Every passing pair, when the board asks for all (an accuracy keeps the list finite).
    if (request.accuracy)
      expectSameResults(searchDivider(request, std::nullopt).found.results, all, std::string(name) + ", all");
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
    expectSameResults(searchDivider(request, top).found.results, bruteForce(request, top),
                      "round " + std::to_string(round));
    if (request.accuracy) {
      expectSameResults(searchDivider(request, std::nullopt).found.results, bruteForce(request, 0),
                        "round " + std::to_string(round) + ", all");
    }
  }
}

// Exact ties on the worst and nominal errors: without tolerances every network over itself halves
// the input, and the parts, the values outside --prefer and the values decide, in that order.
TEST(DividerSearch, TiesFallToPartsThenPreferThenValues) {
  const PartsSet parts = ownParts(ComponentKind::resistor, {1000, 3000, 6000}, 2, 0);
  for (DividerRequest request : {divider(1, 0.5, parts), regulator(1.25, 2.5, parts)}) {
    request.prefer.values = {3000, 6000};
    // Two parts before four; of two parts the ones on the list; then the smaller values.
    testing::expectTexts(searchDivider(request, 6).found.results,
                         {"3k/3k", "6k/6k", "1k/1k", "3k||3k/3k||3k", "3k+6k/3k+6k", "6k+6k/6k+6k"},
                         request.circuit == FeedbackCircuit::divider ? "divider" : "regulator");
  }
}

TEST(DividerSearch, NothingPassingGivesTheNearestWorstCaseAndTheRemovals) {
  DividerRequest request = divider(12, 3.3, ownParts(ComponentKind::resistor, {1000, 2200}, 1, 0.05));
  request.accuracy = 0.01;
  DividerFindings findings = searchDivider(request, 10);
  EXPECT_TRUE(findings.found.results.empty());
  DividerRequest unlimited = request;
  unlimited.accuracy.reset();
  ASSERT_TRUE(findings.found.nearestWorstError);
  EXPECT_EQ(*findings.found.nearestWorstError, bruteForce(unlimited, 1).at(0).worstError);

  // The largest lower network, 2k2+2k2 at 6 V, still takes 4.1 mW per part: the limit cuts every
  // window, and the nearest pair ignores it.
  request = divider(12, 6, ownParts(ComponentKind::resistor, {1000, 2200}, 2, 0.01));
  request.accuracy = 0.05;
  request.powerMax = 0.001;
  findings = searchDivider(request, 10);
  EXPECT_TRUE(findings.found.results.empty());
  ASSERT_TRUE(findings.found.nearestWorstError);
  EXPECT_LE(*findings.found.nearestWorstError, 0.05);
  EXPECT_EQ(findings.removed.power + findings.removed.current + findings.removed.total, 0);

  // A power limit that no pair inside the accuracy meets, though their windows hold them: counted.
  request = divider(
      12, 3.3, ownParts(ComponentKind::resistor, seriesValues(*seriesMantissas("E12"), 100, 4700), 2, 0.01));
  request.accuracy = 0.02;
  request.powerMax = 3e-3;
  findings = searchDivider(request, 10);
  EXPECT_TRUE(findings.found.results.empty());
  EXPECT_GT(findings.removed.power, 0);
  EXPECT_EQ(findings.removed.current + findings.removed.total, 0);
}

// Equal parts halve the input exactly, and at the ends of a 1 % tolerance the worst case is exactly
// 1 %: an accuracy of 1 % takes them, whatever the last bit of the double arithmetic says.
TEST(DividerSearch, AWorstCaseEqualToTheAccuracyPasses) {
  for (const double tolerance : {0.01, 0.001, 0.05}) {
    DividerRequest request = divider(
        10, 5,
        ownParts(ComponentKind::resistor, seriesValues(*seriesMantissas("E12"), 1000, 10000), 1, tolerance));
    request.accuracy = tolerance;
    EXPECT_EQ(searchDivider(request, std::nullopt).found.results.size(), 13U)
        << tolerance;  // 1k to 10k, each over itself
  }
}

// Outputs that cannot be told from nothing against the target make every pair tie at a worst error
// of 100 %: such pairs meet nothing, and the windows that could only hold them are empty at once
// instead of spanning every network (this test returns; it does not time).
TEST(DividerSearch, OutputsLostInRoundingMeetNothing) {
  const PartsSet e96 =
      ownParts(ComponentKind::resistor, seriesValues(*seriesMantissas("E96"), 10, 1e6), 2, 0.01);
  DividerRequest loaded = divider(12, 3.3, e96);
  loaded.load = 1e-300;
  DividerRequest far = regulator(1, 1e30, e96);
  far.accuracy = 0.01;
  for (const DividerRequest& request : {loaded, far}) {
    const DividerFindings findings = searchDivider(request, 10);
    EXPECT_TRUE(findings.found.results.empty());
    EXPECT_FALSE(findings.found.nearestWorstError);
  }
}

}  // namespace
}  // namespace compcalc
