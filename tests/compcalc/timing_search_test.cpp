// The windowed timing search against every choice of the three networks, worked out on its own
// over every corner of the tolerances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "compcalc/model/series_tables.hpp"
#include "compcalc/search/search_threads.hpp"
#include "compcalc/search/timing.hpp"
#include "search_fixtures.hpp"

namespace compcalc {
namespace {

using testing::expectSameResults;
using testing::ownParts;
using testing::Reference;

// k·R·C over the four corners of R and C.
testing::Extremes timeExtremes(double factor, double resistance, double capacitance, double tr, double tc) {
  return testing::extremesOver(2, [&](unsigned corner) {
    return factor * (resistance * (corner & 1 ? 1 + tr : 1 - tr)) *
           (capacitance * (corner & 2 ? 1 + tc : 1 - tc));
  });
}

std::vector<Reference> bruteForce(const TimingRequest& request, std::size_t top) {
  const NetworkList highs = buildNetworks(request.highParts());
  const NetworkList lows = buildNetworks(request.lowParts());
  const NetworkList capacitors = buildNetworks(request.capacitors);
  const double tr = request.resistors.tolerance;
  const double tc = request.capacitors.tolerance;
  // The impedance key: the geometric mean of the resistor networks against that of the extreme
  // resistor values of both networks.
  const std::vector<double>& highValues = request.highParts().values;
  const std::vector<double>& lowValues = request.lowParts().values;
  const double middle = std::sqrt(std::min(highValues.front(), lowValues.front()) *
                                  std::max(highValues.back(), lowValues.back()));
  std::vector<Reference> passing;
  for (const Network high : highs) {
    for (const Network low : lows) {
      for (const Network capacitor : capacitors) {
        // The 555 charges through RA and RB, and discharges through RB.
        const double highResistance =
            request.circuit == TimerCircuit::astable ? high.value + low.value : high.value;
        const testing::Extremes t1 = timeExtremes(request.factor, highResistance, capacitor.value, tr, tc);
        const testing::Extremes t0 = timeExtremes(request.factor, low.value, capacitor.value, tr, tc);
        if (!testing::tellable(t1, request.high) || !testing::tellable(t0, request.low)) continue;
        const double worst = std::max(testing::worstOf(t1, request.high), testing::worstOf(t0, request.low));
        if (request.accuracy && !(worst <= *request.accuracy * (1 + 1e-12))) continue;
        const double nominal1 = request.factor * highResistance * capacitor.value;
        const double nominal0 = request.factor * low.value * capacitor.value;
        const double e1 = (nominal1 - request.high) / request.high;
        const double e0 = (nominal0 - request.low) / request.low;
        Reference reference{
            {networkText(highs, high), networkText(lows, low), networkText(capacitors, capacitor)},
            worst,
            std::max(std::fabs(e1), std::fabs(e0)),
            0,
            0,
            {high.value, low.value, capacitor.value},
            {nominal1, e1, nominal0, e0, worst, 1 / (nominal1 + nominal0), nominal1 / (nominal1 + nominal0)},
            0,
            {},
            0};
        testing::countParts({networkParts(highs, high), networkParts(lows, low)}, request.prefer.values,
                            reference);
        Reference capacitorParts;
        testing::countParts(capacitors, {&capacitor}, request.prefer.values, capacitorParts);
        reference.partCount += capacitorParts.partCount;
        reference.outsidePreferred += capacitorParts.outsidePreferred;
        reference.distinctValues += capacitorParts.distinctValues;
        reference.seriesRanks.insert(reference.seriesRanks.end(), capacitorParts.seriesRanks.begin(),
                                     capacitorParts.seriesRanks.end());
        std::sort(reference.seriesRanks.begin(), reference.seriesRanks.end(), std::greater<>());
        reference.impedanceDistance = std::fabs(std::log(std::sqrt(high.value * low.value) / middle));
        passing.push_back(std::move(reference));
      }
    }
  }
  return testing::ranked(std::move(passing), top, request.rank,
                         testing::windowOf(request.accuracy, std::max(request.resistors.tolerance,
                                                                      request.capacitors.tolerance)));
}

TEST(TimingSearch, MatchesBruteForceOnRandomSets) {
  std::mt19937_64 random(13);
  for (int round = 0; round < 44; ++round) {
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
    // The last rounds: a high time so long that only the longest choices can be told from nothing
    // against it (their times reach 2^-54 of it), so the rest tie at a worst error of 100 %.
    if (round >= 40) request.high = 3e-3 * std::ldexp(1.0, 54);
    if (round % 3 == 0) request.factor = 0.41;
    if (request.circuit == TimerCircuit::astable) request.factor = std::log(2.0);
    if (round % 4 == 1) request.accuracy = 0.2 * unit(random);
    // Some rounds give the high-time or the low-time network parts of its own (the tolerance shared).
    const double tr = request.resistors.tolerance;
    if (round % 3 == 1) {
      request.highResistors =
          ownParts(ComponentKind::resistor, testing::randomStock(random, 4, 1e3, 1e6), 1 + round % 2, tr);
    }
    if (round % 4 == 2) {
      request.lowResistors =
          ownParts(ComponentKind::resistor, testing::randomStock(random, 4, 1e3, 1e6), 1 + round / 4 % 2, tr);
    }
    if (round % 5 == 2)
      request.prefer.values = {request.capacitors.values[0], request.lowParts().values[1]};  // ascending
    const std::size_t top = manyCapacitors ? 1 + random() % 2 : 1 + random() % 15;
    for (const RankOrder order : {RankOrder::simple, RankOrder::error}) {
      request.rank = order;
      const std::string name =
          "round " + std::to_string(round) + (order == RankOrder::simple ? ", simple" : ", error");
      const std::vector<Reference> all = bruteForce(request, 0);
      for (const int threads : testing::kThreadCounts) {
        setSearchThreads(threads);
        const std::string run = name + ", " + std::to_string(threads) + " threads";
        expectSameResults(searchTiming(request, top, testing::noDeadline()).results,
                          testing::prefix(all, top), run);
        expectSameResults(searchTiming(request, std::nullopt, testing::noDeadline()).results, all,
                          run + ", all");
      }
    }
  }
}

// Exact ties: with R·C in ohms times one farad and no tolerances, 900 Ω and 1k1 (550+550) are both
// 10 % off 1 kΩ for either time. R and C parts count together (three, four, then five); then the
// values outside --prefer and the values decide.
TEST(TimingSearch, TiesFallToPartsThenSeriesThenValues) {
  TimingRequest request;
  request.factor = 1;
  request.high = 1000;
  request.low = 1000;
  request.resistors = ownParts(ComponentKind::resistor, {550, 900}, 2, 0);
  request.capacitors = ownParts(ComponentKind::capacitor, {1}, 1, 0);
  request.prefer.values = {550, 1};
  for (const RankOrder order : {RankOrder::simple, RankOrder::error}) {
    request.rank = order;
    testing::expectTexts(searchTiming(request, 4, testing::noDeadline()).results,
                         {"900R/900R/1", "900R/550R+550R/1", "550R+550R/900R/1", "550R+550R/550R+550R/1"},
                         "steered");
  }
  // Two capacitors that tie: 1 F with 1 kΩ and 2 F with 500 Ω, each once and exactly; 1 is of E3,
  // 2 and 500 of E24 only.
  request.resistors = ownParts(ComponentKind::resistor, {500, 1000}, 1, 0);
  request.capacitors = ownParts(ComponentKind::capacitor, {1, 2}, 1, 0);
  request.prefer.values = {};
  testing::expectTexts(searchTiming(request, 2, testing::noDeadline()).results, {"1k/1k/1", "500R/500R/2"},
                       "capacitors");
}

// The timers: ten distinct designs, none a trim that leaves the shown worst error as it is.
TEST(TimingSearch, SimplestDesignsLeadWithoutTrims) {
  TimingRequest astable;
  astable.circuit = TimerCircuit::astable;
  astable.high = 0.3;
  astable.low = 0.2;
  astable.resistors =
      ownParts(ComponentKind::resistor, seriesValues(*seriesMantissas("E24"), 10, 1e6), 2, 0.01);
  astable.capacitors =
      ownParts(ComponentKind::capacitor, seriesValues(*seriesMantissas("E6"), 100e-12, 10e-6), 2, 0.05);
  TimingRequest steered = astable;
  steered.circuit = TimerCircuit::steered;
  steered.high = steered.low = 0.5 / 38e3;
  steered.capacitors.tolerance = 0.02;
  for (const TimingRequest& request : {astable, steered}) {
    const std::vector<Result> results = searchTiming(request, 10, testing::noDeadline()).results;
    ASSERT_EQ(results.size(), 10u);
    for (std::size_t i = 0; i < results.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        // A later result with more parts must show a worse worst error than every earlier one.
        if (results[i].partCount > results[j].partCount) {
          EXPECT_GT(std::round(results[i].worstError * 1e5), std::round(results[j].worstError * 1e5)) << i;
        }
      }
    }
    EXPECT_LE(results.front().partCount, 4);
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
  const Findings found = searchTiming(request, 1, testing::noDeadline());
  ASSERT_EQ(found.results.size(), 1u);
  EXPECT_EQ(found.results[0].quantity("worst_error"), 0);
  EXPECT_NEAR(found.results[0].quantity("duty"), 2.0 / 3, 1e-15);
}

TEST(TimingSearch, NothingPassingGivesTheNearestWorstCase) {
  TimingRequest request;
  request.resistors = ownParts(ComponentKind::resistor, {1e3, 4.7e3}, 1, 0.01);
  request.capacitors = ownParts(ComponentKind::capacitor, {100e-9}, 1, 0.05);
  request.high = 1e-3;
  request.low = 2e-4;
  request.accuracy = 0.01;
  const Findings found = searchTiming(request, 10, testing::noDeadline());
  EXPECT_TRUE(found.results.empty());
  TimingRequest unlimited = request;
  unlimited.accuracy = std::numeric_limits<double>::infinity();  // every candidate, however far
  ASSERT_TRUE(found.nearestWorstError);
  unlimited.rank = RankOrder::error;  // ties at the resolution shown fall to the least raw error here
  EXPECT_EQ(*found.nearestWorstError, bruteForce(unlimited, 1).at(0).worstError);
}

// Times that cannot be told from nothing against the one asked (this test returns; it does not
// time): the windows that could only hold them are empty at once.
TEST(TimingSearch, TimesLostInRoundingMeetNothing) {
  TimingRequest request;
  request.resistors =
      ownParts(ComponentKind::resistor, seriesValues(*seriesMantissas("E24"), 10, 1e6), 2, 0.01);
  request.capacitors =
      ownParts(ComponentKind::capacitor, seriesValues(*seriesMantissas("E6"), 100e-12, 10e-6), 2, 0.05);
  const struct {
    double high;
    double low;
    std::optional<double> accuracy;
  } cases[] = {{1e20, 1e-3, 0.02}, {1.2e59, 1e-3, 0.02}, {5e17, 5e17, std::nullopt}};
  for (const auto& c : cases) {
    for (const TimerCircuit circuit : {TimerCircuit::steered, TimerCircuit::astable}) {
      request.circuit = circuit;
      request.high = c.high;
      request.low = c.low;
      request.accuracy = c.accuracy;
      const Findings found = searchTiming(request, 10, testing::noDeadline());
      EXPECT_TRUE(found.results.empty()) << c.high;
      EXPECT_FALSE(found.nearestWorstError) << c.high;
    }
  }
}

}  // namespace
}  // namespace compcalc
