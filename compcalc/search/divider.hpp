// The ranked search for a voltage divider or an adjustable regulator's feedback divider.
#pragma once

#include <cstddef>
#include <optional>

#include "compcalc/model/deadline.hpp"
#include "compcalc/model/network.hpp"
#include "compcalc/model/parts_set.hpp"
#include "compcalc/model/quantity.hpp"
#include "compcalc/model/worst_case.hpp"
#include "compcalc/search/ranking.hpp"
#include "compcalc/search/result.hpp"

namespace compcalc {

// The circuits of two resistors from a source to ground: a divider's input, or a regulator's output
// with its pin at the tap (RegulatorKind says which way round).
enum class FeedbackCircuit { divider, feedbackRegulator, threeTerminalRegulator };

// isRegulator - whether `circuit` is one of the regulators.
bool isRegulator(FeedbackCircuit circuit);

// regulatorKind - the kind of a regulator's circuit.
RegulatorKind regulatorKind(FeedbackCircuit circuit);

struct DividerRequest {
  FeedbackCircuit circuit = FeedbackCircuit::divider;
  Spread supply;                     // Vin of a divider, Vref of a regulator; 1 for a bare ratio
  double target = 0;                 // Vout, or the ratio
  bool ratioOnly = false;            // --ratio: outputs are ratios, not volts
  Spread adjustCurrent;              // a regulator's Iadj, amperes
  std::optional<Spread> load;        // ohms, across the lower network (dividers only)
  std::optional<double> powerMax;    // watts, every single part at nominal values
  std::optional<double> currentMin;  // amperes, at nominal values
  std::optional<double> currentMax;  // amperes, at nominal values
  std::optional<double> routMax;     // ohms, the output resistance at nominal values
  std::optional<ValueRange> total;   // ohms, upper + lower
  std::optional<double> accuracy;    // the window the worst case must stay inside
  PartsSet upperResistors;           // the upper (top) network's parts
  PartsSet lowerResistors;           // the lower (bottom) network's parts
  PreferredValues prefer;
  RankOrder rank = RankOrder::simple;
  std::optional<double> currentTarget;    // --current: the divider current the impedance key aims at
  std::optional<double> impedanceTarget;  // --impedance: the output resistance it aims at instead
  // The least current through a three-terminal regulator's top network at its worst corner
  // (leastTopCurrent), amperes.
  std::optional<double> topCurrentMin;
};

// What the impedance ranking key measures of a pair and the figure it aims at.
struct ImpedanceGoal {
  enum class Figure {
    level,             // the geometric mean of the two network values
    outputResistance,  // upper || (lower || load)
    current,           // the current through the upper network
  } figure = Figure::level;
  double target = 0;
};

// impedanceGoal - --impedance or --current as given; else the geometric middle of both legs' part
// values that the power limit leaves a single resistor holding the larger of the two nominal network
// voltages, for the geometric mean of the networks.
ImpedanceGoal impedanceGoal(const DividerRequest& request);

// The result columns: upper, lower; vout, error, vout_min, vout_max, worst_error, current (through
// the upper network), power, rout (the voltages as plain ratios when `ratioOnly`); a regulator's CSV
// adds its circuit, "feedback" or "three-terminal".
const ResultLayout& dividerLayout(FeedbackCircuit circuit, bool ratioOnly);

// circuitName - "feedback" or "three-terminal", as the request JSON and the CSV name a regulator.
const char* circuitName(FeedbackCircuit circuit);

// leastTopCurrent - the current through the top network of a three-terminal regulator's pair at its
// worst corner.
double leastTopCurrent(const DividerRequest& request, double top);

// The networks of both legs; one list when both legs take the same parts.
struct LegNetworks {
  NetworkList upper;
  std::optional<NetworkList> ownLower;  // when the lower leg's parts differ from the upper one's

  const NetworkList& lower() const { return ownLower ? *ownLower : upper; }
};

// legsShareNetworks - whether both legs make the same networks (their tolerances aside).
bool legsShareNetworks(const DividerRequest& request);

// legNetworks - the networks of both legs of `request`, within the memory budget (else
// std::length_error); throws DeadlinePassed once the deadline of `cutoff` (none: no deadline) has
// passed.
LegNetworks legNetworks(const DividerRequest& request, Cutoff* cutoff = nullptr);

// dividerResult - the full result of one pair, every limit ignored.
Result dividerResult(const DividerRequest& request, const LegNetworks& networks, const Network& upper,
                     const Network& lower);

// dividerResult - the same of networks of two lists given apart (a board's lists of every build).
Result dividerResult(const DividerRequest& request, const NetworkList& upperList, const Network& upper,
                     const NetworkList& lowerList, const Network& lower);

// outputSpan - the output of a pair of network values, nominal and at the worst case.
Span outputSpan(const DividerRequest& request, double upper, double lower);

// hasLimits - whether the request sets a limit beside the accuracy, one that passesLimits checks.
bool hasLimits(const DividerRequest& request);

// passesLimits - whether a pair meets every limit of the request beside the accuracy: power (of
// each part of these builds), current, output resistance, total and the top network's least current.
bool passesLimits(const DividerRequest& request, const NetworkList& upperList, const Network& upper,
                  const NetworkList& lowerList, const Network& lower);

// How many of the pairs tried inside the accuracy each limit removed (a limit may also cut windows
// before any pair in them is tried).
struct LimitRemovals {
  long power = 0;
  long currentMin = 0;
  long currentMax = 0;
  long rout = 0;
  long total = 0;
  long topCurrent = 0;
};

struct DividerFindings {
  Findings found;
  LimitRemovals removed;  // counted when found.results is empty
};

// searchDivider - the `top` best pairs by request.rank, every passing pair when `top` is empty,
// inside the accuracy or, without one, the acceptance window. Exact: each upper network takes the
// window of lower networks whose worst case can pass, found by binary search in the sorted values,
// so no pair that could rank is left out; the simple order walks the part counts upwards and stops
// when the list is full of pairs with fewer parts than the next count. Ends soon after `deadline`
// with the best found by then (found.timeLimitReached).
DividerFindings searchDivider(const DividerRequest& request, std::optional<std::size_t> top,
                              const Deadline& deadline);

}  // namespace compcalc
