// The meet-in-the-middle divider search against the product of both network lists, worked out on
// its own over every corner of the tolerances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "compcalc/model/series_tables.hpp"
#include "compcalc/search/divider.hpp"
#include "compcalc/search/search_threads.hpp"
#include "search_fixtures.hpp"

namespace compcalc {
namespace {

using testing::expectSameResults;
using testing::ownParts;
using testing::Reference;

// One end of a spread or of a tolerance, by one corner's bit.
double end(unsigned corner, int bit, const Spread& spread) {
  return (corner >> bit) & 1 ? spread.high : spread.low;
}
double end(unsigned corner, int bit, double tolerance) {
  return (corner >> bit) & 1 ? 1 + tolerance : 1 - tolerance;
}

// Every pair of the request's networks that passes every limit, best first: each network, the
// supply, the load and Iadj at either end, every combination.
std::vector<Reference> bruteForce(const DividerRequest& request, std::size_t top) {
  const NetworkList uppers = buildNetworks(request.upperResistors);
  const NetworkList lowers = buildNetworks(request.lowerResistors);
  const bool divider = request.circuit == FeedbackCircuit::divider;
  const bool threeTerminal = request.circuit == FeedbackCircuit::threeTerminalRegulator;
  const Spread noLoad{};
  const Spread& load = request.load ? *request.load : noLoad;
  const double tu = request.upperResistors.tolerance;
  const double tl = request.lowerResistors.tolerance;
  const double target = request.target;
  // A three-terminal regulator holds Vref across the top resistor and sends Iadj through the
  // bottom one; a feedback one holds it across the bottom and takes its bias through the top.
  const auto output = [&](double supply, double upper, double lower, double loadValue, double iadj) {
    if (threeTerminal) return supply * (1 + lower / upper) + iadj * lower;
    if (!divider) return supply * (1 + upper / lower) + iadj * upper;
    const double loaded = loadValue > 0 ? lower * loadValue / (lower + loadValue) : lower;
    return supply * loaded / (upper + loaded);
  };
  // The impedance key's figure and target: --impedance, --current, or the geometric mean of the
  // networks against the middle of the part values a resistor holding the larger voltage may take.
  const double supplyNominal = request.supply.nominal;
  const double upperVoltsNominal = divider         ? supplyNominal - target
                                   : threeTerminal ? supplyNominal
                                                   : target - supplyNominal;
  const double lowerVoltsNominal = divider ? target : threeTerminal ? target - supplyNominal : supplyNominal;
  const std::vector<double>& upperParts = request.upperResistors.values;
  const std::vector<double>& lowerParts = request.lowerResistors.values;
  double lowest = std::min(upperParts.front(), lowerParts.front());
  if (request.powerMax) {
    const double volts = std::max(std::fabs(upperVoltsNominal), lowerVoltsNominal);
    lowest = std::max(lowest, volts * volts / *request.powerMax);
  }
  const double middle = std::sqrt(lowest * std::max(lowest, std::max(upperParts.back(), lowerParts.back())));
  std::vector<Reference> passing;
  for (const Network upper : uppers) {
    for (const Network lower : lowers) {
      // The fourth factor is the load of a divider, Iadj of a regulator.
      const testing::Extremes extremes = testing::extremesOver(4, [&](unsigned corner) {
        return output(end(corner, 0, request.supply), upper.value * end(corner, 1, tu),
                      lower.value * end(corner, 2, tl), end(corner, 3, load),
                      end(corner, 3, request.adjustCurrent));
      });
      if (!testing::tellable(extremes, target)) continue;
      const double worst = testing::worstOf(extremes, target);
      if (request.accuracy && !(worst <= *request.accuracy * (1 + 1e-12))) continue;
      const double supply = request.supply.nominal;
      const double vout =
          output(supply, upper.value, lower.value, load.nominal, request.adjustCurrent.nominal);
      // The upper network holds Vin − Vout of a divider, Vout − Vref of a feedback regulator and
      // Vref of a three-terminal one; the lower one the rest.
      const double upperVolts = divider ? supply - vout : threeTerminal ? supply : vout - supply;
      const double lowerVolts = divider ? vout : threeTerminal ? vout - supply : supply;
      const double current = upperVolts / upper.value;
      const double power = std::max(upperVolts * upperVolts * largestPartPowerPerVoltSquared(uppers, upper),
                                    lowerVolts * lowerVolts * largestPartPowerPerVoltSquared(lowers, lower));
      const double total = upper.value + lower.value;
      double conductance = 1 / upper.value + 1 / lower.value;
      if (divider && request.load) conductance += 1 / load.nominal;
      const double rout = 1 / conductance;
      if (request.powerMax && !(power <= *request.powerMax)) continue;
      if (request.currentMin && !(std::fabs(current) >= *request.currentMin)) continue;
      if (request.currentMax && !(std::fabs(current) <= *request.currentMax)) continue;
      if (request.routMax && !(rout <= *request.routMax)) continue;
      if (request.total && !(total >= request.total->min && total <= request.total->max)) continue;
      // The top resistor's least current: Vref at its low end over the top at its high one.
      if (request.topCurrentMin && !(request.supply.low / (upper.value * (1 + tu)) >= *request.topCurrentMin))
        continue;
      const double error = (vout - target) / target;
      Reference reference{{networkText(uppers, upper), networkText(lowers, lower)},
                          worst,
                          std::fabs(error),
                          0,
                          0,
                          {upper.value, lower.value},
                          {vout, error, extremes.min, extremes.max, worst, current, power, rout},
                          0,
                          {},
                          0};
      testing::countParts({networkParts(uppers, upper), networkParts(lowers, lower)}, request.prefer.values,
                          reference);
      const double loaded = divider && load.nominal > 0
                                ? lower.value * load.nominal / (lower.value + load.nominal)
                                : lower.value;
      reference.impedanceDistance =
          request.impedanceTarget
              ? std::fabs(std::log(upper.value * loaded / (upper.value + loaded) / *request.impedanceTarget))
          : request.currentTarget ? std::fabs(std::log(std::fabs(current) / *request.currentTarget))
                                  : std::fabs(std::log(std::sqrt(upper.value * lower.value) / middle));
      passing.push_back(std::move(reference));
    }
  }
  // Without an accuracy the window adds to the best worst case the largest part tolerance, the
  // supply's relative half spread and, for a load, how far its spread moves the best pair's output
  // (the best by worst error, then by values).
  std::optional<double> margin = testing::windowOf(request.accuracy, std::max(tu, tl));
  if (margin && !passing.empty()) {
    *margin += (request.supply.high - request.supply.low) / (2 * supplyNominal);
    if (divider && request.load) {
      const Reference& best =
          *std::min_element(passing.begin(), passing.end(), [](const Reference& a, const Reference& b) {
            return std::tie(a.worstError, a.values) < std::tie(b.worstError, b.values);
          });
      *margin += (output(supplyNominal, best.values[0], best.values[1], load.high, 0) -
                  output(supplyNominal, best.values[0], best.values[1], load.low, 0)) /
                 (2 * target);
    }
  }
  return testing::ranked(std::move(passing), top, request.rank, margin);
}

DividerRequest divider(double vin, double vout, PartsSet resistors) {
  DividerRequest request;
  request.supply = spreadAround(vin, 0);
  request.target = vout;
  request.upperResistors = resistors;
  request.lowerResistors = std::move(resistors);
  return request;
}

DividerRequest regulator(double vref, double vout, PartsSet resistors) {
  DividerRequest request = divider(vref, vout, std::move(resistors));
  request.circuit = FeedbackCircuit::feedbackRegulator;
  return request;
}

DividerRequest threeTerminal(double vref, double vout, PartsSet resistors) {
  DividerRequest request = divider(vref, vout, std::move(resistors));
  request.circuit = FeedbackCircuit::threeTerminalRegulator;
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
  heavyLoad.load = spreadAround(470, 0);
  heavyLoad.powerMax = 0.05;
  // A load far below every network, under a power limit that leaves only the largest upper
  // networks: the outputs are all far off, and most upper networks are too hot with any lower one.
  DividerRequest hotUpper = divider(6, 4.3, e12);
  hotUpper.load = spreadAround(3, 0);
  hotUpper.powerMax = 0.125;
  DividerRequest limited = plain;
  limited.load = spreadAround(35e3, 0);
  limited.powerMax = 0.02;
  limited.accuracy = 0.03;
  limited.prefer.values = {1000, 4700};
  DividerRequest threeParts =
      divider(5, 1.2, ownParts(ComponentKind::resistor, {1000, 2200, 4700, 10000}, 3, 0.05));
  threeParts.total = ValueRange{3000, 20000};
  threeParts.currentMax = 1e-3;
  DividerRequest adjustable = regulator(1.25, 5, e12);
  adjustable.adjustCurrent = spreadAround(50e-6, 0);
  adjustable.supply = spreadAround(1.25, 0.02);
  // Outputs on both sides of the least that can be told from nothing against the target (2^-54 of
  // it): the smaller ones meet nothing, whatever the rest of the request.
  DividerRequest faintLoad = divider(12, 3.3, e12);
  faintLoad.load = spreadAround(1e-14, 0);
  const DividerRequest farTarget = regulator(1.25, 1.25 * 10 * std::ldexp(1.0, 54), e12);
  // An ADC input: a load over a range, a source resistance and a least current that bind.
  DividerRequest adcInput = divider(12, 3.3, e12);
  adcInput.load = spreadAround(20e3, 0.1);
  adcInput.routMax = 600;
  adcInput.currentMin = 2e-3;
  // A fixed bottom resistor under a top of the series, Vref and Iadj over ranges; an open total.
  DividerRequest fixedBottom = regulator(1.25, 5, e12);
  fixedBottom.lowerResistors = ownParts(ComponentKind::resistor, {240}, 1, 0.005);
  fixedBottom.supply = spreadOver({1.2, 1.3});
  fixedBottom.adjustCurrent = spreadOver({50e-6, 100e-6});
  fixedBottom.total = ValueRange{0, 1500};
  // The three-terminal regulator of a datasheet: Vref 1.2..1.3 V, Iadj 50..100 µA, R1 carrying at
  // least 5 mA at worst case under the power limit; and one with a fixed R1 of 240 Ω and no least
  // current, whose R2 takes the Iadj.
  DividerRequest minimumLoad = threeTerminal(1.25, 5, e12);
  minimumLoad.supply = spreadOver({1.2, 1.3});
  minimumLoad.adjustCurrent = spreadOver({50e-6, 100e-6});
  minimumLoad.topCurrentMin = 5e-3;
  minimumLoad.powerMax = 0.125;
  DividerRequest fixedTop = threeTerminal(1.25, 3.3, e12);
  fixedTop.upperResistors = ownParts(ComponentKind::resistor, {240}, 1, 0.01);
  fixedTop.adjustCurrent = spreadAround(50e-6, 0);
  fixedTop.currentMax = 6e-3;
  for (auto [label, request] : {std::pair{"plain", plain},
                                {"heavy load", heavyLoad},
                                {"hot upper", hotUpper},
                                {"limited", limited},
                                {"three parts", threeParts},
                                {"regulator", adjustable},
                                {"half", half},
                                {"faint load", faintLoad},
                                {"far target", farTarget},
                                {"adc input", adcInput},
                                {"fixed bottom", fixedBottom},
                                {"minimum load", minimumLoad},
                                {"fixed top", fixedTop}}) {
    for (const RankOrder order : {RankOrder::simple, RankOrder::error}) {
      request.rank = order;
      const std::string name = std::string(label) + (order == RankOrder::simple ? ", simple" : ", error");
      const std::vector<Reference> all = bruteForce(request, 0);
      for (const int threads : testing::kThreadCounts) {
        setSearchThreads(threads);
        const std::string run = name + ", " + std::to_string(threads) + " threads";
        for (const std::size_t top : {1u, 10u, 50u}) {
          const std::vector<Reference> best(all.begin(),
                                            all.begin() + static_cast<long>(std::min(top, all.size())));
          expectSameResults(searchDivider(request, top, testing::noDeadline()).found.results, best,
                            run + " top " + std::to_string(top));
        }
        EXPECT_TRUE(searchDivider(request, 0, testing::noDeadline()).found.results.empty()) << run;
        // Every passing pair, when the board asks for all (an accuracy keeps the list finite).
        expectSameResults(searchDivider(request, std::nullopt, testing::noDeadline()).found.results, all,
                          run + ", all");
      }
    }
  }
}

TEST(DividerSearch, MatchesBruteForceOnRandomSets) {
  std::mt19937_64 random(11);
  for (int round = 0; round < 80; ++round) {
    const int maxParts = 1 + round % 3;
    const std::size_t count = maxParts == 3 ? 4 : 9;
    DividerRequest request =
        divider(0, 0,
                ownParts(ComponentKind::resistor, testing::randomStock(random, count, 10, 1e5), maxParts,
                         0.001 * static_cast<double>(random() % 50)));
    std::uniform_real_distribution<double> unit(0.02, 0.98);
    // The rounds from 60 on are three-terminal regulators.
    request.circuit = round >= 60      ? FeedbackCircuit::threeTerminalRegulator
                      : round % 4 == 3 ? FeedbackCircuit::feedbackRegulator
                                       : FeedbackCircuit::divider;
    const double supply = request.circuit == FeedbackCircuit::divider ? 1 + 30 * unit(random) : 1.25;
    request.target =
        request.circuit == FeedbackCircuit::divider ? supply * unit(random) : 1.25 / unit(random);
    request.supply = round % 5 == 0 ? spreadAround(supply, 0.05) : spreadAround(supply, 0);
    if (round % 10 == 3) request.supply = spreadOver({supply * 0.97, supply * 1.01});
    if (request.circuit == FeedbackCircuit::divider && round % 2 == 0) {
      const double load = 1e3 + 1e5 * unit(random);
      request.load = round % 4 == 0 ? spreadAround(load, 0.1) : spreadOver({load, load * 1.5});
    }
    if (isRegulator(request.circuit)) {
      const double iadj = 1e-4 * unit(random);
      request.adjustCurrent = round % 8 == 3 ? spreadOver({iadj / 2, iadj}) : spreadAround(iadj, 0);
    }
    if (request.circuit == FeedbackCircuit::threeTerminalRegulator && round % 3 != 0)
      request.topCurrentMin = 1e-4 * unit(random);
    if (round % 3 == 0) request.powerMax = 1e-3 * unit(random);
    if (round % 7 == 0) request.total = ValueRange{1e3, 1e5};
    if (round % 6 == 2) request.currentMax = 1e-4 * unit(random);
    if (round % 5 == 1) request.accuracy = 0.05 * unit(random);
    if (round % 9 == 4) request.currentMin = 1e-5 * unit(random);
    if (round % 11 == 5) request.routMax = 1e4 * unit(random);
    if (round % 3 == 1) {
      // A lower leg of its own: other values, part count or tolerance; two of its values are the
      // upper leg's too, one distinct value wherever they meet.
      std::vector<double> stock = testing::randomStock(random, count, 10, 1e5);
      stock[0] = request.upperResistors.values[1];
      stock[1] = request.upperResistors.values[count / 2];
      std::sort(stock.begin(), stock.end());
      stock.erase(std::unique(stock.begin(), stock.end()), stock.end());
      request.lowerResistors = ownParts(ComponentKind::resistor, std::move(stock), 1 + (round / 3) % 3,
                                        0.001 * static_cast<double>(random() % 50));
    }
    if (round % 4 == 1)
      request.prefer.values = {request.upperResistors.values[0], request.lowerResistors.values[2]};
    if (round % 8 == 5) request.impedanceTarget = 1e3 + 1e4 * unit(random);
    if (round % 8 == 6) request.currentTarget = 1e-4 * unit(random);
    const std::size_t top = 1 + random() % 12;
    for (const RankOrder order : {RankOrder::simple, RankOrder::error}) {
      request.rank = order;
      const std::string name =
          "round " + std::to_string(round) + (order == RankOrder::simple ? ", simple" : ", error");
      const std::vector<Reference> all = bruteForce(request, 0);
      for (const int threads : testing::kThreadCounts) {
        setSearchThreads(threads);
        const std::string run = name + ", " + std::to_string(threads) + " threads";
        expectSameResults(searchDivider(request, top, testing::noDeadline()).found.results,
                          testing::prefix(all, top), run);
        expectSameResults(searchDivider(request, std::nullopt, testing::noDeadline()).found.results, all,
                          run + ", all");
      }
    }
  }
}

// The extremes of one result's output with each network, the supply, the load and Iadj at either
// end, worked out here on their own.
testing::Extremes resultExtremes(const DividerRequest& request, const Result& result) {
  const double upper = result.networks.at(0).value;
  const double lower = result.networks.at(1).value;
  const Spread load = request.load.value_or(Spread{});
  return testing::extremesOver(4, [&](unsigned corner) {
    const double supply = end(corner, 0, request.supply);
    const double ru = upper * end(corner, 1, request.upperResistors.tolerance);
    const double rl = lower * end(corner, 2, request.lowerResistors.tolerance);
    if (request.circuit == FeedbackCircuit::feedbackRegulator)
      return supply * (1 + ru / rl) + end(corner, 3, request.adjustCurrent) * ru;
    if (request.circuit == FeedbackCircuit::threeTerminalRegulator)
      return supply * (1 + rl / ru) + end(corner, 3, request.adjustCurrent) * rl;
    const double loadValue = end(corner, 3, load);
    const double loaded = request.load ? rl * loadValue / (rl + loadValue) : rl;
    return supply * loaded / (ru + loaded);
  });
}

// The two tasks of a real board: 24 V into an ADC with a 100 kΩ ±10 % input, and a 5 V regulator
// whose Iadj is anywhere from 50 to 100 µA and whose Vref is ±1 %. Every answer holds with the load,
// Vref and Iadj at both ends, and shows the range it holds over.
TEST(DividerSearch, AnswersHoldWithTheLoadVrefAndIadjAtBothEnds) {
  const PartsSet e24 =
      ownParts(ComponentKind::resistor, seriesValues(*seriesMantissas("E24"), 10, 1e6), 2, 0.01);
  DividerRequest adc = divider(24, 3, e24);
  adc.load = spreadAround(100e3, 0.1);
  adc.powerMax = 0.125;
  adc.accuracy = 0.02;
  DividerRequest adjustable = regulator(1.25, 5, e24);
  adjustable.supply = spreadAround(1.25, 0.01);
  adjustable.adjustCurrent = spreadOver({50e-6, 100e-6});
  adjustable.powerMax = 0.125;
  adjustable.accuracy = 0.03;
  for (const auto& [name, request] : {std::pair{"adc", adc}, {"regulator", adjustable}}) {
    const std::vector<Result> results = searchDivider(request, 10, testing::noDeadline()).found.results;
    ASSERT_EQ(results.size(), 10U) << name;
    for (const Result& result : results) {
      const testing::Extremes extremes = resultExtremes(request, result);
      const std::string what =
          std::string(name) + " " + result.networks[0].text + "/" + result.networks[1].text;
      EXPECT_LE(testing::worstOf(extremes, request.target), *request.accuracy) << what;
      EXPECT_DOUBLE_EQ(result.quantity("vout_min"), extremes.min) << what;
      EXPECT_DOUBLE_EQ(result.quantity("vout_max"), extremes.max) << what;
    }
  }
  // The nominal output takes the middle of the Iadj range.
  const Result first = searchDivider(adjustable, 1, testing::noDeadline()).found.results.at(0);
  const double top = first.networks[0].value;
  EXPECT_DOUBLE_EQ(first.quantity("vout"), 1.25 * (1 + top / first.networks[1].value) + 75e-6 * top);
}

// Exact ties on the worst error: without tolerances every network over itself halves the input.
// Of two parts before four, one distinct value before two; then the values on the --prefer list,
// the commoner series (3k of E24 before 6k of none), the impedance nearest the middle of 1k..6k
// (2k before 500R), in that order. The error order puts the same ties the same way.
TEST(DividerSearch, TiesFallToPartsPreferSeriesImpedanceThenValues) {
  const PartsSet parts = ownParts(ComponentKind::resistor, {1000, 3000, 6000}, 2, 0);
  for (DividerRequest request : {divider(1, 0.5, parts), regulator(1.25, 2.5, parts)}) {
    request.prefer.values = {3000, 6000};
    for (const RankOrder order : {RankOrder::simple, RankOrder::error}) {
      request.rank = order;
      testing::expectTexts(searchDivider(request, 6, testing::noDeadline()).found.results,
                           {"3k/3k", "6k/6k", "1k/1k", "3k||3k/3k||3k", "6k+6k/6k+6k", "1k+1k/1k+1k"},
                           request.circuit == FeedbackCircuit::divider ? "divider" : "regulator");
    }
  }
}

// The worst errors of equal pairs at 1 % differ in the last bits (0.009999999999999787 and
// ...964): at the resolution shown they tie, and the series and the impedance decide. With the
// 0.125 W limit, 5 V over two resistors leaves 50 Ω..1 MΩ, whose middle 7.07k is nearer 10k than 4k7.
TEST(DividerSearch, EqualSplitGivesOneCommonPairAtAModerateImpedance) {
  DividerRequest request = divider(
      5, 2.5, ownParts(ComponentKind::resistor, seriesValues(*seriesMantissas("E24"), 10, 1e6), 2, 0.01));
  request.powerMax = 0.125;
  testing::expectTexts(searchDivider(request, 3, testing::noDeadline()).found.results,
                       {"10k/10k", "4k7/4k7", "22k/22k"}, "simple");
  const DividerFindings findings = searchDivider(request, 3, testing::noDeadline());
  ASSERT_TRUE(findings.found.window);
  EXPECT_NEAR(findings.found.window->reachable, 0.01, 1e-15);
  EXPECT_EQ(findings.found.window->tolerance, 0.01);
  request.impedanceTarget = 1100;  // 2k2/2k2
  testing::expectTexts(searchDivider(request, 1, testing::noDeadline()).found.results, {"2k2/2k2"},
                       "--impedance");
  request.impedanceTarget.reset();
  request.currentTarget = 25e-6;  // 100k/100k
  testing::expectTexts(searchDivider(request, 1, testing::noDeadline()).found.results, {"100k/100k"},
                       "--current");
}

TEST(DividerSearch, NothingPassingGivesTheNearestWorstCaseAndTheRemovals) {
  DividerRequest request = divider(12, 3.3, ownParts(ComponentKind::resistor, {1000, 2200}, 1, 0.05));
  request.accuracy = 0.01;
  DividerFindings findings = searchDivider(request, 10, testing::noDeadline());
  EXPECT_TRUE(findings.found.results.empty());
  DividerRequest unlimited = request;
  unlimited.accuracy = std::numeric_limits<double>::infinity();  // every candidate, however far
  ASSERT_TRUE(findings.found.nearestWorstError);
  const std::vector<Reference> everyPair = bruteForce(unlimited, 0);
  ASSERT_FALSE(everyPair.empty());
  EXPECT_EQ(*findings.found.nearestWorstError,
            std::min_element(everyPair.begin(), everyPair.end(), [](const Reference& a, const Reference& b) {
              return a.worstError < b.worstError;
            })->worstError);

  // The largest lower network, 2k2+2k2 at 6 V, still takes 4.1 mW per part: the limit cuts every
  // window, and the nearest pair ignores it.
  request = divider(12, 6, ownParts(ComponentKind::resistor, {1000, 2200}, 2, 0.01));
  request.accuracy = 0.05;
  request.powerMax = 0.001;
  findings = searchDivider(request, 10, testing::noDeadline());
  EXPECT_TRUE(findings.found.results.empty());
  ASSERT_TRUE(findings.found.nearestWorstError);
  EXPECT_LE(*findings.found.nearestWorstError, 0.05);
  EXPECT_EQ(findings.removed.power + findings.removed.currentMax + findings.removed.total, 0);

  // A power limit that no pair inside the accuracy meets, though their windows hold them: counted.
  request = divider(
      12, 3.3, ownParts(ComponentKind::resistor, seriesValues(*seriesMantissas("E12"), 100, 4700), 2, 0.01));
  request.accuracy = 0.02;
  request.powerMax = 3e-3;
  findings = searchDivider(request, 10, testing::noDeadline());
  EXPECT_TRUE(findings.found.results.empty());
  EXPECT_GT(findings.removed.power, 0);
  EXPECT_EQ(findings.removed.currentMax + findings.removed.total, 0);
}

// Equal parts halve the input exactly, and at the ends of a 1 % tolerance the worst case is exactly
// 1 %: an accuracy of 1 % takes them, whatever the last bit of the double arithmetic says.
TEST(DividerSearch, AWorstCaseEqualToTheAccuracyPasses) {
  for (const double tolerance : {0.01, 0.001, 0.05}) {
    DividerRequest request = divider(
        10, 5,
        ownParts(ComponentKind::resistor, seriesValues(*seriesMantissas("E12"), 1000, 10000), 1, tolerance));
    request.accuracy = tolerance;
    EXPECT_EQ(searchDivider(request, std::nullopt, testing::noDeadline()).found.results.size(), 13U)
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
  loaded.load = spreadAround(1e-300, 0);
  DividerRequest far = regulator(1, 1e30, e96);
  far.accuracy = 0.01;
  for (const DividerRequest& request : {loaded, far}) {
    const DividerFindings findings = searchDivider(request, 10, testing::noDeadline());
    EXPECT_TRUE(findings.found.results.empty());
    EXPECT_FALSE(findings.found.nearestWorstError);
  }
}

}  // namespace
}  // namespace compcalc
