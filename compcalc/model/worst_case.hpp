// The output of each circuit at nominal values and at the ends of the tolerances and ranges.
//
// Series and parallel networks scale with their parts, and every output here is monotone in each
// network and in each circuit quantity (supply, load, reference, adjust current) taken alone, so
// the extremes come from whole networks and quantities at their ends together: for a divider the
// upper network high with the lower one, Vin and the load low, and the reverse.
#pragma once

#include <optional>

#include "compcalc/model/quantity.hpp"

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

// The fraction of a target that the lower end of a worst case must reach at least for target − min
// to round below the target: below half the spacing of doubles under the target it rounds to the
// target itself, and that spacing is at least target·2^-53 (for subnormal targets too).
inline constexpr double kLowestTellableFraction = 0x1p-54;

// How far a computed worst error up to 1 may lie below the exact one: two roundings of 2^-53 each
// and the rounding of the span's ends, with room. Against it, once 1 − bound is a few units of
// rounding, a window cut at the exact bound would lose candidates whose worst error rounds onto it.
inline constexpr double kWorstErrorRounding = 0x1p-50;

// lowestOutputFraction - the least fraction of the target that the lower end of a worst case may
// reach with a computed worst error within `bound` and not lost in rounding.
double lowestOutputFraction(double bound);

// lostInRounding - whether target − span.min rounds to the target: the lower end cannot be told
// from nothing, the worst error rounds to 100 % and every such candidate ties. Such a candidate
// meets no request, and every search's windows start at kLowestTellableFraction of the target.
bool lostInRounding(const Span& span, double target);

// dividerOutput - Vin·Rl'/(Ru + Rl') with Rl' = Rl || load; load 0 means none.
double dividerOutput(double vin, double upper, double lower, double load);

// Which adjustable regulator a feedback divider sets. Both hang the divider from the output to
// ground with the pin at the tap between the two resistors; they differ in which resistor the
// reference sits across and which way the pin's current flows.
enum class RegulatorKind {
  // A feedback pin (a buck converter's FB): the regulator holds the tap at Vref above ground, across
  // the bottom resistor, and the pin's bias current leaves the tap through the top one.
  feedback,
  // A three-terminal adjustable regulator: it holds OUT at Vref above ADJ, across the top resistor
  // (R1), and Iadj flows out of ADJ into the bottom one (R2).
  threeTerminal,
};

// regulatorOutput - a feedback regulator's Vref·(1 + Rtop/Rbottom) + Iadj·Rtop, a three-terminal
// one's Vref·(1 + Rbottom/Rtop) + Iadj·Rbottom.
double regulatorOutput(RegulatorKind kind, double vref, double top, double bottom, double adjustCurrent);

// A circuit quantity known only to lie somewhere from `low` to `high`, around `nominal`: a supply
// with its tolerance, a load, a reference voltage or an adjust current over its datasheet range.
struct Spread {
  double nominal = 0;
  double low = 0;
  double high = 0;
};

// spreadAround - `nominal` ±`tolerance` (relative, from 0 to below 1).
Spread spreadAround(double nominal, double tolerance);

// spreadOver - the range with its middle as the nominal value.
Spread spreadOver(const ValueRange& range);

// A divider: Vin into the upper network, the output across the lower one and the load.
struct DividerCircuit {
  Spread supply;
  std::optional<Spread> load;  // ohms; none: unloaded
  double upperTolerance = 0;   // of every part of each network, relative and below 1
  double lowerTolerance = 0;
};

// An adjustable regulator's feedback divider (regulatorOutput).
struct RegulatorCircuit {
  RegulatorKind kind = RegulatorKind::feedback;
  Spread reference;
  Spread adjustCurrent;
  double topTolerance = 0;
  double bottomTolerance = 0;
};

// dividerSpan - the output with everything nominal, and its extremes over the tolerances of both
// networks, the supply and the load together. The output rises with Vin, the lower network and
// the load and falls with the upper network, so its minimum has Vin, the lower network and the load
// at their low ends and the upper network at its high end, and the maximum the reverse.
Span dividerSpan(const DividerCircuit& circuit, double upper, double lower);

// regulatorSpan - likewise. With Vref above 0 and Iadj not negative (asserted), the output rises
// with Vref and Iadj, and with the resistor that carries Iadj (the top one of a feedback regulator,
// the bottom one of a three-terminal one) while it falls with the one that holds Vref: its
// derivative by the first is Vref/R + Iadj, by the second −Vref·R'/R², R' the first. So the
// extremes are corners.
Span regulatorSpan(const RegulatorCircuit& circuit, double top, double bottom);

// leastTopCurrent - the current through a three-terminal regulator's top resistor, Vref/Rtop, at
// its lowest corner: Vref low and the resistor at the high end of its tolerance.
double leastTopCurrent(const RegulatorCircuit& circuit, double top);

// dividerOutputResistance - what the output sees back into the circuit: upper || lower || load at
// nominal values (the load none when absent).
double dividerOutputResistance(double upper, double lower, const std::optional<Spread>& load);

// The tolerances of the parts of a timing circuit, each relative and below 1.
struct Tolerances {
  double resistor = 0;   // every resistor
  double capacitor = 0;  // every capacitor
};

// rcTimeSpan - k·R·C over the resistor and capacitor tolerances.
Span rcTimeSpan(double factor, double resistance, double capacitance, const Tolerances& tolerances);

}  // namespace compcalc
