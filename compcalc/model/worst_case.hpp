// The output of each circuit at nominal values and at the ends of the tolerances.
//
// Series and parallel networks scale with their parts, and every output here is monotone in each
// network, so the extremes come from whole networks at their ends: for a divider the upper network
// high with the lower one low, and the reverse.
#pragma once

#include <optional>
#include <string>

namespace compcalc {

// The nominal output and the worst-case range around it.
struct Span {
  double nominal = 0;
  double min = 0;
  double max = 0;
};

// relativeError - (value - target) / target, signed.
double relativeError(double value, double target);

// worstError - the larger distance of span.min and span.max from `target`, relative to it.
// Both ends count even when the target lies outside the range.
double worstError(const Span& span, double target);

// acceptedWorstError - the largest worst-case error that counts as inside `accuracy`: the
// accuracy widened by a millionth of a millionth of itself. The worst case is worked out in double
// precision, and an exact tie (equal parts at the ends of their tolerance, say) must not fail on a
// rounding step of a few units in the last place.
double acceptedWorstError(double accuracy);

// reachableText - "The best worst-case error with these parts is R", then against the accuracy
// ", D more than the accuracy of A asked." or ", inside the accuracy of A asked.", without one ".".
std::string reachableText(double reachable, std::optional<double> accuracy);

// dividerOutput - Vin·Rl'/(Ru + Rl') with Rl' = Rl || load; load 0 means none.
double dividerOutput(double vin, double upper, double lower, double load);

// regulatorOutput - Vref·(1 + Rtop/Rbottom) + Iadj·Rtop.
double regulatorOutput(double vref, double top, double bottom, double adjustCurrent);

// The tolerances of one circuit, each relative and below 1.
struct Tolerances {
  double supply = 0;     // Vin or Vref
  double resistor = 0;   // every resistor
  double capacitor = 0;  // every capacitor
};

// dividerSpan - the divider's output, the load at its nominal value.
Span dividerSpan(double vin, double upper, double lower, double load, const Tolerances& tolerances);

// regulatorSpan - the regulator's output, Iadj at its nominal value.
Span regulatorSpan(double vref, double top, double bottom, double adjustCurrent,
                   const Tolerances& tolerances);

// rcTimeSpan - k·R·C over the resistor and capacitor tolerances.
Span rcTimeSpan(double factor, double resistance, double capacitance, const Tolerances& tolerances);

}  // namespace compcalc
