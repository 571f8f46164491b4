#include "compcalc/model/worst_case.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace compcalc {

double relativeError(double value, double target) {
  return (value - target) / target;
}

// With a span from 4.9 to 5.2 and a target of 5, the distances are 0.1 and 0.2, so the result is
// 0.2 / 5 = 0.04.
double worstError(const Span& span, double target) {
  return std::max(target - span.min, span.max - target) / std::fabs(target);
}

double acceptedWorstError(double accuracy) {
  constexpr double kRoundingSlack = 1e-12;
  return accuracy * (1 + kRoundingSlack);
}

// A bound of 0.05 gives just under 0.95. From a bound of 1 upwards the difference is no longer
// positive, and the floor takes over.
double lowestOutputFraction(double bound) {
  return std::max(1 - bound - kWorstErrorRounding, kLowestTellableFraction);
}

bool lostInRounding(const Span& span, double target) {
  return !(target - span.min < target);
}

// For example 10 V over 1000 and 2000 ohms with a 2000 ohm load: the lower leg becomes 1000 ohms
// and the output 5 V.
double dividerOutput(double vin, double upper, double lower, double load) {
  // The load hangs across the lower leg, so the output sees the lower network in parallel with it.
  const double loaded = load > 0 ? lower * load / (lower + load) : lower;
  return vin * loaded / (upper + loaded);
}

double regulatorOutput(RegulatorKind kind, double vref, double top, double bottom, double adjustCurrent) {
  // The two kinds swap the roles of the resistors: one holds Vref, the other carries its current
  // and Iadj.
  const double carrying = kind == RegulatorKind::feedback ? top : bottom;
  const double holding = kind == RegulatorKind::feedback ? bottom : top;
  return vref * (1 + carrying / holding) + adjustCurrent * carrying;
}

Spread spreadAround(double nominal, double tolerance) {
  assert(tolerance >= 0 && tolerance < 1);
  return Spread{nominal, nominal * (1 - tolerance), nominal * (1 + tolerance)};
}

Spread spreadOver(const ValueRange& range) {
  assert(range.min <= range.max);
  // Halved first, so that ends near the largest double do not overflow.
  return Spread{range.min / 2 + range.max / 2, range.min, range.max};
}

namespace {

// An absent load becomes 0, which dividerOutput reads as no load; the member pointer picks the end
// wanted.
double loadAt(const std::optional<Spread>& load, double Spread::*end) {
  return load ? (*load).*end : 0;
}

}  // namespace

Span dividerSpan(const DividerCircuit& c, double upper, double lower) {
  const double tu = c.upperTolerance;
  const double tl = c.lowerTolerance;
  return Span{
      dividerOutput(c.supply.nominal, upper, lower, loadAt(c.load, &Spread::nominal)),
      dividerOutput(c.supply.low, upper * (1 + tu), lower * (1 - tl), loadAt(c.load, &Spread::low)),
      dividerOutput(c.supply.high, upper * (1 - tu), lower * (1 + tl), loadAt(c.load, &Spread::high))};
}

Span regulatorSpan(const RegulatorCircuit& c, double top, double bottom) {
  assert(c.reference.low > 0 && c.adjustCurrent.low >= 0);  // what makes the corners the extremes
  // The output's low corner has the resistor that carries Iadj low and the one that holds Vref high.
  const double tt = c.kind == RegulatorKind::feedback ? c.topTolerance : -c.topTolerance;
  const double tb = c.kind == RegulatorKind::feedback ? c.bottomTolerance : -c.bottomTolerance;
  return Span{
      regulatorOutput(c.kind, c.reference.nominal, top, bottom, c.adjustCurrent.nominal),
      regulatorOutput(c.kind, c.reference.low, top * (1 - tt), bottom * (1 + tb), c.adjustCurrent.low),
      regulatorOutput(c.kind, c.reference.high, top * (1 + tt), bottom * (1 - tb), c.adjustCurrent.high)};
}

double leastTopCurrent(const RegulatorCircuit& c, double top) {
  return c.reference.low / (top * (1 + c.topTolerance));
}

double dividerOutputResistance(double upper, double lower, const std::optional<Spread>& load) {
  double conductance = 1 / upper + 1 / lower;
  if (load) conductance += 1 / load->nominal;
  return 1 / conductance;
}

Span rcTimeSpan(double factor, double resistance, double capacitance, const Tolerances& t) {
  const double nominal = factor * resistance * capacitance;
  return Span{nominal, factor * (resistance * (1 - t.resistor)) * (capacitance * (1 - t.capacitor)),
              factor * (resistance * (1 + t.resistor)) * (capacitance * (1 + t.capacitor))};
}

}  // namespace compcalc
