// The parts a search may use: a series in a range or one's own stock, at most N per network, with
// a tolerance; and the values already on the bill of materials.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "compcalc/model/quantity.hpp"

namespace compcalc {

enum class ComponentKind { resistor, capacitor };

// unitOf - ohms for resistors, farads for capacitors.
inline Unit unitOf(ComponentKind kind) {
  return kind == ComponentKind::resistor ? Unit::ohm : Unit::farad;
}

// The parts options as written, each unset until given, so that one level (a board line) can
// override another (the command line) option by option.
struct PartsOptions {
  std::optional<std::string> series;
  std::optional<ValueRange> range;
  std::optional<std::vector<double>> values;
  std::optional<int> maxParts;
  std::optional<double> tolerance;
};

// overlay - `base` with every option that `top` sets replaced; own values in `top` replace a
// series and range in `base` and the reverse.
PartsOptions overlay(const PartsOptions& base, const PartsOptions& top);

// The parts a search uses, every default applied.
struct PartsSet {
  ComponentKind kind = ComponentKind::resistor;
  std::vector<double> values;  // ascending, distinct
  int maxParts = 2;
  double tolerance = 0.01;  // relative, each part independently within ±tolerance
  std::string origin;       // "E24 10 Ω..1 MΩ" or "own values"
  std::optional<std::string> series;
  std::optional<ValueRange> range;
};

// resolveParts - the set the options describe, with the kind's defaults (resistors E24 10 Ω..1 MΩ,
// 2 parts, 1 %; capacitors E6 100 pF..10 µF, 2 parts, 5 %); an open end of the range (a minimum
// of 0, an infinite maximum) is the default's end. `optionPrefix` ("--" or "--cap-")
// names the options in a UsageError: an unknown series, an empty set, a value that is not
// positive. The part count (1..3) and the tolerance (0 to below 100 %) must be valid already, as
// readPartsOptions makes them.
PartsSet resolveParts(const PartsOptions& options, ComponentKind kind, const std::string& optionPrefix);

// describeParts - "resistors E24 10 Ω..1 MΩ ±1 %, up to 2 parts per network".
std::string describeParts(const PartsSet& set);

// The values already on the bill of materials, resistors and capacitors in one list.
struct PreferredValues {
  std::vector<double> values;  // ascending

  // contains - whether `value` is on the list (sameValue).
  bool contains(double value) const;
};

// readPreferredValues - "--prefer LIST|@FILE": every entry a resistance or a capacitance.
PreferredValues readPreferredValues(const std::string& text);

}  // namespace compcalc
