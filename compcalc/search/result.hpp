// One ranked result of any search, in a shape every output format and the board optimiser read.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compcalc/model/parts_set.hpp"
#include "compcalc/model/quantity.hpp"

namespace compcalc {

// A network in its place in the circuit ("upper", "lower", "r1", "c", ...).
struct PlacedNetwork {
  std::string role;
  ComponentKind kind = ComponentKind::resistor;
  double value = 0;           // ohms or farads
  std::vector<double> parts;  // the part values, in the order of `text`
  std::string text;           // "4k7+1k", "10k||22k"
  int partCount() const { return static_cast<int>(parts.size()); }
};

// A number column: its JSON and CSV name, its table heading and how it prints.
struct QuantityColumn {
  std::string name;   // "vout", "worst_error"
  std::string label;  // "Vout", "worst"
  Unit unit = Unit::number;
  bool withSign = false;  // relative errors print as "+0.030 %"
};

// The columns of one subcommand's results, shared by all of them (a static of the search).
struct ResultLayout {
  std::vector<std::string> networkRoles;
  std::vector<QuantityColumn> quantities;
  // The quantity columns most worth a table's room, the most important first: a table that must be
  // narrower leaves out the last ones first (and the columns not named here before them).
  std::vector<std::string> tableColumns;
  // CSV fields after the quantities whose text is the same in every row (a regulator's circuit),
  // as name and text; a CSV row stands alone, and the table and JSON say them in the request.
  std::vector<std::pair<std::string, std::string>> csvConstants{};
};

struct Result {
  const ResultLayout* layout = nullptr;
  std::vector<PlacedNetwork> networks;  // in layout->networkRoles' order
  std::vector<double> quantities;       // in layout->quantities' order, SI base units
  double worstError = 0;
  double nominalError = 0;              // its magnitude
  int partCount = 0;                    // every part of every network
  int outsidePreferred = 0;             // distinct part values not on the --prefer list
  std::vector<double> resistorValues;   // the distinct part values, ascending
  std::vector<double> capacitorValues;  // the distinct part values, ascending

  // quantity - the value of the column named `name`; throws std::out_of_range when there is none.
  double quantity(const std::string& name) const;
};

// The acceptance window of a request without an accuracy: the best worst case that passes every
// other limit, plus the largest tolerance of the parts involved and what the circuit's own spreads
// contribute to the output, so that simpler designs within that margin of the best one take the
// lead. It opens only near the target: when the limits leave nothing within kWidestMiss of it
// beyond those margins (Rout ≤ 10 Ω from 24 V at 125 mW a resistor leaves outputs 97 % off),
// nothing is accepted without an accuracy, rather than any output at all.
struct AcceptanceWindow {
  static constexpr double kWidestMiss = 0.10;

  double reachable = 0;
  double tolerance = 0;  // the largest part tolerance
  double supply = 0;     // Vin's or Vref's spread: half its width, relative to its nominal value
  double load = 0;       // how far the load's spread moves the best design's output, relative
  double margins() const { return tolerance + supply + load; }
  double accuracy() const { return reachable + margins(); }
  bool nearTarget() const { return reachable <= kWidestMiss + margins(); }
};

// What a search found: the results best first and, when there are none, the worst error of the
// candidate nearest to the request with the accuracy and every other limit ignored (none when no
// candidate gives an output that can be told from nothing).
struct Findings {
  std::vector<Result> results;
  std::optional<double> nearestWorstError;
  std::optional<AcceptanceWindow> window;  // when no accuracy was asked and a candidate passes
  // Whether the deadline cut the search: the results are then the best found by then (none when it
  // ended before the first), and nearestWorstError is not looked for.
  bool timeLimitReached = false;
};

// placeNetwork - a result network from its role, kind, parts and text.
PlacedNetwork placeNetwork(std::string role, ComponentKind kind, double value, std::vector<double> parts,
                           std::string text);

// finishResult - fills partCount, outsidePreferred and the distinct values from result.networks.
void finishResult(Result& result, const PreferredValues& prefer);

}  // namespace compcalc
