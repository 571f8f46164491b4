// The worst-case arithmetic against exact rationals: every part of every network independently at
// either end of its tolerance, the extremes taken over all those corners.
#include "compcalc/model/worst_case.hpp"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "compcalc/model/network.hpp"

namespace compcalc {
namespace {

// A network of up to three parts, exactly.
struct ExactNetwork {
  NetworkShape shape;
  std::vector<mpq_class> parts;
};

mpq_class inSeries(const mpq_class& a, const mpq_class& b) {
  return a + b;
}
mpq_class inParallel(const mpq_class& a, const mpq_class& b) {
  return a * b / (a + b);
}

// The resistance with each part scaled by its own factor.
mpq_class exactValue(const ExactNetwork& n, const std::vector<mpq_class>& scale) {
  std::vector<mpq_class> p(n.parts.size());
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = n.parts[i] * scale[i];
  switch (n.shape) {
    case NetworkShape::single:
      return p[0];
    case NetworkShape::series:
      return inSeries(p[0], p[1]);
    case NetworkShape::parallel:
      return inParallel(p[0], p[1]);
    case NetworkShape::seriesOfThree:
      return inSeries(inSeries(p[0], p[1]), p[2]);
    case NetworkShape::parallelOfThree:
      return inParallel(inParallel(p[0], p[1]), p[2]);
    case NetworkShape::parallelThenSeries:
      return inSeries(inParallel(p[0], p[1]), p[2]);
    case NetworkShape::seriesThenParallel:
      return inParallel(inSeries(p[0], p[1]), p[2]);
  }
  return 0;
}

double toDouble(const mpq_class& q) {
  return q.get_d();
}

// num/den in the canonical form GMP's arithmetic requires.
mpq_class fraction(long numerator, unsigned long denominator) {
  mpq_class q(numerator, denominator);
  q.canonicalize();
  return q;
}

class WorstCase : public testing::Test {
 protected:
  std::mt19937_64 random{20261222};

  ExactNetwork randomNetwork() {
    const auto shape = static_cast<NetworkShape>(random() % 7);
    ExactNetwork n{shape, {}};
    // Integers up to 2^20 ohms are exact doubles.
    for (int i = 0; i < partCount(shape); ++i)
      n.parts.emplace_back(static_cast<long>(1 + random() % (1 << 20)));
    return n;
  }
  // Tolerances k/1024 are exact doubles too.
  mpq_class randomTolerance(int maxSteps) { return fraction(static_cast<long>(random() % maxSteps), 1024); }

  // Every combination of low/high factors for `count` parts.
  static std::vector<std::vector<mpq_class>> corners(std::size_t count, const mpq_class& t) {
    std::vector<std::vector<mpq_class>> all;
    for (unsigned mask = 0; mask < (1u << count); ++mask) {
      std::vector<mpq_class> scale(count);
      for (std::size_t i = 0; i < count; ++i)
        scale[i] = (mask >> i) & 1 ? mpq_class(1 + t) : mpq_class(1 - t);
      all.push_back(scale);
    }
    return all;
  }

  // The double network value as the program computes it.
  static double programValue(const ExactNetwork& n) {
    std::vector<double> p;
    for (const mpq_class& q : n.parts) p.push_back(toDouble(q));
    p.resize(3, 1);
    return networkValue(ComponentKind::resistor, n.shape, p[0], p[1], p[2]);
  }
};

void expectNear(double actual, const mpq_class& exact, const char* what) {
  const double expected = toDouble(exact);
  EXPECT_LE(std::fabs(actual - expected), 1e-13 * std::fabs(expected))
      << what << ": " << actual << " vs " << expected;
}

// Both ends of a quantity: nominal ±tolerance, or a range of its own.
std::vector<mpq_class> ends(const mpq_class& low, const mpq_class& high) {
  return {low, high};
}

Spread programSpread(const mpq_class& nominal, const mpq_class& low, const mpq_class& high) {
  return Spread{toDouble(nominal), toDouble(low), toDouble(high)};
}

// Every part of each network at either end of its leg's tolerance, Vin and the load at either end of
// their ranges (a tolerance or a range of their own), every combination.
TEST_F(WorstCase, DividerExtremesAreTheWholeNetworksAndTheLoadAtTheirEnds) {
  for (int round = 0; round < 300; ++round) {
    const ExactNetwork upper = randomNetwork();
    const ExactNetwork lower = randomNetwork();
    const mpq_class tu = randomTolerance(200);
    const mpq_class tl = round % 3 == 0 ? tu : randomTolerance(200);
    const mpq_class supplyTolerance = randomTolerance(100);
    const mpq_class vin = fraction(static_cast<long>(1 + random() % 4000), 16);
    const bool loaded = round % 2 == 1;
    const mpq_class load(static_cast<long>(1 + random() % (1 << 20)));
    // A load ±tolerance, or a range from it to up to twice it.
    const mpq_class loadTolerance = randomTolerance(300);
    const bool loadRange = round % 4 == 3;
    const mpq_class loadLow = loadRange ? load : mpq_class(load * (1 - loadTolerance));
    const mpq_class loadHigh = loadRange ? mpq_class(load + static_cast<long>(random() % (1 << 20)))
                                         : mpq_class(load * (1 + loadTolerance));
    const mpq_class loadNominal = loadRange ? mpq_class((loadLow + loadHigh) / 2) : load;
    const mpq_class vinLow = vin * (1 - supplyTolerance);
    const mpq_class vinHigh = vin * (1 + supplyTolerance);
    mpq_class min = 0, max = 0;
    bool first = true;
    for (const auto& upperScale : corners(upper.parts.size(), tu)) {
      for (const auto& lowerScale : corners(lower.parts.size(), tl)) {
        for (const mpq_class& supply : ends(vinLow, vinHigh)) {
          for (const mpq_class& rload : ends(loadLow, loadHigh)) {
            const mpq_class ru = exactValue(upper, upperScale);
            mpq_class rl = exactValue(lower, lowerScale);
            if (loaded) rl = inParallel(rl, rload);
            const mpq_class vout = supply * rl / (ru + rl);
            if (first || vout < min) min = vout;
            if (first || vout > max) max = vout;
            first = false;
          }
        }
      }
    }
    DividerCircuit circuit{programSpread(vin, vinLow, vinHigh), std::nullopt, toDouble(tu), toDouble(tl)};
    if (loaded) circuit.load = programSpread(loadNominal, loadLow, loadHigh);
    const Span span = dividerSpan(circuit, programValue(upper), programValue(lower));
    expectNear(span.min, min, "min");
    expectNear(span.max, max, "max");
    // The worst error against a target inside the range and one outside it.
    for (const mpq_class& target : {mpq_class((min + max) / 2), mpq_class(max * 2)}) {
      const mpq_class worst = std::max(target - min, max - target) / target;
      EXPECT_NEAR(worstError(span, toDouble(target)), toDouble(worst), 1e-12);
    }
  }
}

// The same with Vref ±tolerance or over a range, and Iadj over a range, for both kinds: a feedback
// pin's Vout = Vref·(1 + Rt/Rb) + Iadj·Rt, a three-terminal regulator's Vref·(1 + Rb/Rt) + Iadj·Rb.
TEST_F(WorstCase, RegulatorExtremesAreTheWholeNetworksVrefAndIadjAtTheirEnds) {
  for (int round = 0; round < 600; ++round) {
    const RegulatorKind kind = round < 300 ? RegulatorKind::feedback : RegulatorKind::threeTerminal;
    const auto exactOutput = [kind](const mpq_class& supply, const mpq_class& rt, const mpq_class& rb,
                                    const mpq_class& iadj) -> mpq_class {
      if (kind == RegulatorKind::feedback) return supply * (1 + rt / rb) + iadj * rt;
      return supply * (1 + rb / rt) + iadj * rb;
    };
    const ExactNetwork top = randomNetwork();
    const ExactNetwork bottom = randomNetwork();
    const mpq_class tt = randomTolerance(200);
    const mpq_class tb = round % 3 == 0 ? tt : randomTolerance(200);
    const mpq_class vrefTolerance = randomTolerance(60);
    const mpq_class vref = fraction(static_cast<long>(1 + random() % 80), 32);
    const bool vrefRange = round % 2 == 1;
    const mpq_class vrefLow = vrefRange ? vref : mpq_class(vref * (1 - vrefTolerance));
    const mpq_class vrefHigh = vrefRange ? mpq_class(vref + fraction(static_cast<long>(random() % 8), 32))
                                         : mpq_class(vref * (1 + vrefTolerance));
    const mpq_class iadjLow = fraction(static_cast<long>(random() % 200), 1 << 22);
    const mpq_class iadjHigh = iadjLow + fraction(static_cast<long>(random() % 200), 1 << 22);
    mpq_class min = 0, max = 0;
    bool first = true;
    for (const auto& topScale : corners(top.parts.size(), tt)) {
      for (const auto& bottomScale : corners(bottom.parts.size(), tb)) {
        for (const mpq_class& supply : ends(vrefLow, vrefHigh)) {
          for (const mpq_class& iadj : ends(iadjLow, iadjHigh)) {
            const mpq_class vout =
                exactOutput(supply, exactValue(top, topScale), exactValue(bottom, bottomScale), iadj);
            if (first || vout < min) min = vout;
            if (first || vout > max) max = vout;
            first = false;
          }
        }
      }
    }
    const RegulatorCircuit circuit{kind, programSpread((vrefLow + vrefHigh) / 2, vrefLow, vrefHigh),
                                   programSpread((iadjLow + iadjHigh) / 2, iadjLow, iadjHigh), toDouble(tt),
                                   toDouble(tb)};
    const Span span = regulatorSpan(circuit, programValue(top), programValue(bottom));
    expectNear(span.min, min, "min");
    expectNear(span.max, max, "max");
    const std::vector<mpq_class> nominalScale(3, 1);
    const mpq_class nominal = exactOutput((vrefLow + vrefHigh) / 2, exactValue(top, nominalScale),
                                          exactValue(bottom, nominalScale), (iadjLow + iadjHigh) / 2);
    EXPECT_LE(std::fabs(span.nominal - toDouble(nominal)), 1e-12 * toDouble(nominal));
  }
}

TEST_F(WorstCase, RcTimeExtremesAreTheWholeNetworksAtTheirEnds) {
  for (int round = 0; round < 300; ++round) {
    const ExactNetwork resistor = randomNetwork();
    ExactNetwork capacitor = randomNetwork();  // the parts as picofarads; capacitors add in parallel
    const mpq_class tr = randomTolerance(100);
    const mpq_class tc = randomTolerance(300);
    const mpq_class factor(std::log(2.0));  // the double of ln 2, exactly
    const auto capacitance = [&](const std::vector<mpq_class>& scale) -> mpq_class {
      // Swapping the connections turns the resistor rules into the capacitor ones.
      ExactNetwork swapped = capacitor;
      switch (capacitor.shape) {
        case NetworkShape::series:
          swapped.shape = NetworkShape::parallel;
          break;
        case NetworkShape::parallel:
          swapped.shape = NetworkShape::series;
          break;
        case NetworkShape::seriesOfThree:
          swapped.shape = NetworkShape::parallelOfThree;
          break;
        case NetworkShape::parallelOfThree:
          swapped.shape = NetworkShape::seriesOfThree;
          break;
        case NetworkShape::parallelThenSeries:
          swapped.shape = NetworkShape::seriesThenParallel;
          break;
        case NetworkShape::seriesThenParallel:
          swapped.shape = NetworkShape::parallelThenSeries;
          break;
        case NetworkShape::single:
          break;
      }
      return exactValue(swapped, scale) * fraction(1, 1UL << 40);
    };
    mpq_class min = 0, max = 0;
    bool first = true;
    for (const auto& rScale : corners(resistor.parts.size(), tr)) {
      for (const auto& cScale : corners(capacitor.parts.size(), tc)) {
        const mpq_class time = factor * exactValue(resistor, rScale) * capacitance(cScale);
        if (first || time < min) min = time;
        if (first || time > max) max = time;
        first = false;
      }
    }
    std::vector<double> c;
    for (const mpq_class& q : capacitor.parts) c.push_back(std::ldexp(toDouble(q), -40));
    c.resize(3, 1);
    const double programCapacitance =
        networkValue(ComponentKind::capacitor, capacitor.shape, c[0], c[1], c[2]);
    const Span span = rcTimeSpan(std::log(2.0), programValue(resistor), programCapacitance,
                                 Tolerances{toDouble(tr), toDouble(tc)});
    expectNear(span.min, min, "min");
    expectNear(span.max, max, "max");
  }
}

// The floor of every search window: a lower end below 2^-54 of the target is lost in rounding for
// targets across the range of doubles (down to where 2^-54 of them is still a normal number), so windows that
// start there lose no candidate that meets a request; one at 2^-52 is not lost, so the floor is not far below
// what it must be.
TEST(LostInRounding, BelowTheLowestTellableFractionForEveryTarget) {
  std::mt19937_64 random(54);
  std::uniform_real_distribution<double> exponent(-960, 1020);
  std::uniform_real_distribution<double> below(0, 1);
  for (int round = 0; round < 100000; ++round) {
    const double target = std::ldexp(1 + below(random), static_cast<int>(exponent(random)));
    const double lost = target * kLowestTellableFraction * below(random);
    EXPECT_TRUE(lostInRounding(Span{0, lost, target}, target)) << target << " " << lost;
    EXPECT_FALSE(lostInRounding(Span{0, std::ldexp(target, -51), target}, target)) << target;
  }
  EXPECT_TRUE(lostInRounding(Span{0, 0, 1}, 1));
  EXPECT_TRUE(lostInRounding(Span{0, -1, 1}, 1));  // a lower end below zero: nothing to tell
}

// A window bound of 100 % or more still starts at the floor, and just below 100 % it reaches down
// past the exact bound by more than a computed worst error can round.
TEST(LostInRounding, WindowsStartAtTheFloorAndAllowForRounding) {
  for (const double bound : {1.0, 1.5, 1e300, std::numeric_limits<double>::infinity()})
    EXPECT_EQ(lowestOutputFraction(bound), kLowestTellableFraction) << bound;
  for (const double bound : {0.0, 0.01, 0.5, 1 - 0x1p-40}) {
    EXPECT_LE(lowestOutputFraction(bound), 1 - bound - kWorstErrorRounding / 2) << bound;
    // A candidate whose lower end lies at the fraction has a worst error at most a rounding above it.
    const double target = 3.3;
    const double min = target * lowestOutputFraction(bound);
    EXPECT_GE(worstError(Span{0, min, target}, target), bound) << bound;
  }
}

}  // namespace
}  // namespace compcalc
