// The units of compcalc solve's numbers: each formula's quantity worked out through its expression
// by dimensional analysis on the exponents of volt, ampere and second (Ω = V/A, F = A·s/V,
// Hz = 1/s, W = V·A), from the variables (R in Ω, C in F), the units written on numbers and
// constants, and those a target's value, a bound's limit or a declaration give.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compcalc/model/quantity.hpp"
#include "compcalc/solve/expression.hpp"

namespace compcalc::solve {

// The exponents of V, A and s, each counted in halves so that a square root stays exact.
struct Dimension {
  int voltHalves = 0;
  int ampereHalves = 0;
  int secondHalves = 0;
  bool operator==(const Dimension&) const = default;
};

// What a formula's numbers are measured in: a dimension (none for a plain ratio, or a level in dB),
// or not known (units that do not agree, a logarithm of a resistance, a power of one to a variable
// exponent), which prints as a bare number.
struct SolveUnit {
  bool known = true;
  Dimension dimension;
  bool decibel = false;  // a dimensionless level 10·log or 20·log of a ratio
  bool operator==(const SolveUnit&) const = default;
};

// unitOf - the unit of the command line's kind of number; a fraction and a plain number are
// dimensionless.
SolveUnit unitOf(Unit unit);

// modelUnit - the command line's kind that is `unit` (a resistance, a frequency, ...), if any.
std::optional<Unit> modelUnit(const SolveUnit& unit);

// unitText - the unit's symbol: "Hz", "dB", "A²/V" for a dimension without a name of its own, ""
// for a plain number and one not known.
std::string unitText(const SolveUnit& unit);

// unitNounText - "a frequency (Hz)", "a plain number", for messages.
std::string unitNounText(const SolveUnit& unit);

// formatValue - a number for people in its unit: "1.592 kHz", "-3.0103 dB", "11" (five significant
// digits when it has no SI prefix to take).
std::string formatValue(double value, const SolveUnit& unit);

// readUnitName - a unit as `--unit` names it: V, A, Ω (or ohm), F, Hz, s, W, dB, or 1 for a plain
// number; in any case but for the Ω; nothing for anything else.
std::optional<SolveUnit> readUnitName(std::string_view text);

// writtenUnit - the unit a number's text names ("1.59kHz" a frequency, "3V3" a voltage, "-6dB" a
// level); nothing for a bare number or prefix ("10m", "4k7", "0.8"), which fits any unit.
std::optional<SolveUnit> writtenUnit(std::string_view text);

// A unit one expression must have: a target's value, a bound's limit or a declaration gave it.
struct UnitRequirement {
  int node = 0;
  SolveUnit unit;
};

// The unit of every node of an expression pool and of each of its quantities.
struct InferredUnits {
  std::vector<SolveUnit> nodes;
  std::vector<SolveUnit> quantities;
};

// inferUnits - the unit of every node of `expressions`. `quantities` holds each quantity's unit
// where it is given (a variable's, a constant's written or declared one), one per quantityNames;
// those not given are worked out from where they stand (Vs in (Vs - Vf)/R once the result is a
// current, Z in Rs || Z, n in R^n) and from `required`, else not known, and neither is what they
// make. A number without a unit written stands for whatever its place needs: R1 + 100 is a
// resistance, 2·R·C a time. A requirement only guides: the caller compares it with the unit the
// node comes to. Each round of the work gives a quantity its unit or ends, so it takes at most
// (quantities + 1) walks over the nodes, each a loop.
InferredUnits inferUnits(const Expressions& expressions,
                         const std::vector<std::optional<SolveUnit>>& quantities,
                         const std::vector<UnitRequirement>& required);

}  // namespace compcalc::solve
