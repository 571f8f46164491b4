#include "compcalc/model/worst_case.hpp"

#include <algorithm>
#include <cmath>

namespace compcalc {

double relativeError(double value, double target) {
  return (value - target) / target;
}

double worstError(const Span& span, double target) {
  return std::max(target - span.min, span.max - target) / std::fabs(target);
}

double acceptedWorstError(double accuracy) {
  constexpr double kRoundingSlack = 1e-12;
  return accuracy * (1 + kRoundingSlack);
}

double lowestOutputFraction(double bound) {
  return std::max(1 - bound - kWorstErrorRounding, kLowestTellableFraction);
}

bool lostInRounding(const Span& span, double target) {
  return !(target - span.min < target);
}

double dividerOutput(double vin, double upper, double lower, double load) {
  // The load hangs across the lower leg, so the output sees the lower network in parallel with it.
  const double loaded = load > 0 ? lower * load / (lower + load) : lower;
  return vin * loaded / (upper + loaded);
}

double regulatorOutput(double vref, double top, double bottom, double adjustCurrent) {
  return vref * (1 + top / bottom) + adjustCurrent * top;
}

Span dividerSpan(double vin, double upper, double lower, double load, const Tolerances& t) {
  return Span{dividerOutput(vin, upper, lower, load),
              dividerOutput(vin * (1 - t.supply), upper * (1 + t.resistor), lower * (1 - t.resistor), load),
              dividerOutput(vin * (1 + t.supply), upper * (1 - t.resistor), lower * (1 + t.resistor), load)};
}

Span regulatorSpan(double vref, double top, double bottom, double adjustCurrent, const Tolerances& t) {
  return Span{regulatorOutput(vref, top, bottom, adjustCurrent),
              regulatorOutput(vref * (1 - t.supply), top * (1 - t.resistor), bottom * (1 + t.resistor),
                              adjustCurrent),
              regulatorOutput(vref * (1 + t.supply), top * (1 + t.resistor), bottom * (1 - t.resistor),
                              adjustCurrent)};
}

Span rcTimeSpan(double factor, double resistance, double capacitance, const Tolerances& t) {
  const double nominal = factor * resistance * capacitance;
  return Span{nominal, factor * (resistance * (1 - t.resistor)) * (capacitance * (1 - t.capacitor)),
              factor * (resistance * (1 + t.resistor)) * (capacitance * (1 + t.capacitor))};
}

}  // namespace compcalc
