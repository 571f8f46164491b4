#include "compcalc/solve/units.hpp"

#include <fmt/format.h>

#include <array>
#include <cassert>
#include <cmath>
#include <utility>

#include "compcalc/model/si_format.hpp"

namespace compcalc::solve {

namespace {

struct NamedUnit {
  Unit unit;
  const char* symbol;
  const char* noun;
  Dimension dimension;
};

// In the order a dimension is named by: a resistance is Ω, not V/A.
constexpr std::array<NamedUnit, 7> kNamedUnits = {{
    {Unit::volt, "V", "a voltage", {2, 0, 0}},
    {Unit::ampere, "A", "a current", {0, 2, 0}},
    {Unit::ohm, "Ω", "a resistance", {2, -2, 0}},
    {Unit::farad, "F", "a capacitance", {-2, 2, 2}},
    {Unit::hertz, "Hz", "a frequency", {0, 0, -2}},
    {Unit::second, "s", "a time", {0, 0, 2}},
    {Unit::watt, "W", "a power", {2, 2, 0}},
}};

// The largest exponent a unit may have, in halves: no unit a person reads goes past the 32nd power,
// and with every operand within it a sum of two exponents cannot overflow.
constexpr int kMaxHalves = 64;

bool withinReach(const Dimension& d) {
  return std::abs(d.voltHalves) <= kMaxHalves && std::abs(d.ampereHalves) <= kMaxHalves &&
         std::abs(d.secondHalves) <= kMaxHalves;
}

// The product's and the quotient's dimension, nothing past kMaxHalves.
std::optional<Dimension> sum(Dimension a, Dimension b) {
  assert(withinReach(a) && withinReach(b));
  const Dimension d{a.voltHalves + b.voltHalves, a.ampereHalves + b.ampereHalves,
                    a.secondHalves + b.secondHalves};
  return withinReach(d) ? std::optional(d) : std::nullopt;
}
std::optional<Dimension> difference(Dimension a, Dimension b) {
  return sum(a, {-b.voltHalves, -b.ampereHalves, -b.secondHalves});
}

// scaled - the dimension raised to `power`, when every exponent stays a whole number of halves
// within kMaxHalves.
std::optional<Dimension> scaled(Dimension d, double power) {
  std::array<int, 3> halves{};
  const std::array<int, 3> from = {d.voltHalves, d.ampereHalves, d.secondHalves};
  for (std::size_t i = 0; i < 3; ++i) {
    const double exact = from[i] * power;
    if (!(std::fabs(exact) <= kMaxHalves) || std::fabs(exact - std::round(exact)) > 1e-9) return std::nullopt;
    halves[i] = static_cast<int>(std::round(exact));
  }
  return Dimension{halves[0], halves[1], halves[2]};
}

std::string superscript(int halves) {
  if (halves == 2) return "";
  if (halves == 4) return "²";
  if (halves == 6) return "³";
  return halves % 2 == 0 ? fmt::format("^{}", halves / 2) : fmt::format("^{}", halves / 2.0);
}

// "A²/V" for a dimension no named unit fits.
std::string baseUnitText(Dimension d) {
  std::string above;
  std::string below;
  for (const auto& [symbol, halves] :
       {std::pair{"V", d.voltHalves}, std::pair{"A", d.ampereHalves}, std::pair{"s", d.secondHalves}}) {
    std::string& side = halves > 0 ? above : below;
    if (halves == 0) continue;
    side += (side.empty() ? "" : "·") + std::string(symbol) + superscript(std::abs(halves));
  }
  if (below.empty()) return above;
  return (above.empty() ? "1" : above) + "/" + below;
}

}  // namespace

SolveUnit unitOf(Unit unit) {
  for (const NamedUnit& named : kNamedUnits) {
    if (named.unit == unit) return {true, named.dimension, false};
  }
  return {};
}

std::optional<Unit> modelUnit(const SolveUnit& unit) {
  if (!unit.known || unit.decibel) return std::nullopt;
  for (const NamedUnit& named : kNamedUnits) {
    if (named.dimension == unit.dimension) return named.unit;
  }
  return std::nullopt;
}

std::string unitText(const SolveUnit& unit) {
  if (!unit.known || unit.dimension == Dimension{}) return unit.known && unit.decibel ? "dB" : "";
  for (const NamedUnit& named : kNamedUnits) {
    if (named.dimension == unit.dimension) return named.symbol;
  }
  // A power of a named unit reads better than its base units: Ω², 1/Ω, √Ω.
  for (const NamedUnit& named : kNamedUnits) {
    for (const int power : {2, 3, -1, -2, -3}) {
      if (scaled(named.dimension, power) == unit.dimension)
        return power > 0 ? named.symbol + superscript(2 * power)
                         : "1/" + (named.symbol + superscript(-2 * power));
    }
    if (scaled(named.dimension, 0.5) == unit.dimension) return std::string("√") + named.symbol;
  }
  return baseUnitText(unit.dimension);
}

std::string unitNounText(const SolveUnit& unit) {
  if (!unit.known) return "of no unit that can be told";
  if (unit.decibel) return "a level in dB";
  if (unit.dimension == Dimension{}) return "a plain number";
  for (const NamedUnit& named : kNamedUnits) {
    if (named.dimension == unit.dimension) return fmt::format("{} ({})", named.noun, named.symbol);
  }
  return "in " + unitText(unit);
}

std::string formatValue(double value, const SolveUnit& unit) {
  if (const std::optional<Unit> named = modelUnit(unit)) return formatSi(value, *named);
  const std::string symbol = unitText(unit);
  return fmt::format("{:.5g}{}{}", value, symbol.empty() ? "" : " ", symbol);
}

std::optional<SolveUnit> readUnitName(std::string_view text) {
  if (text == "1") return SolveUnit{};
  if (text == "dB") return SolveUnit{true, {}, true};
  if (text == "ohm") return unitOf(Unit::ohm);
  for (const NamedUnit& named : kNamedUnits) {
    if (text == named.symbol) return SolveUnit{true, named.dimension, false};
  }
  return std::nullopt;
}

std::optional<SolveUnit> writtenUnit(std::string_view text) {
  if (text.size() > 2 && (text.ends_with("dB") || text.ends_with("db")) &&
      parseQuantity(text.substr(0, text.size() - 2), Unit::number))
    return SolveUnit{true, {}, true};
  // A unit's letters fit that unit alone; a bare number or prefix fits them all.
  std::optional<SolveUnit> only;
  for (const NamedUnit& named : kNamedUnits) {
    if (!parseQuantity(text, named.unit)) continue;
    if (only) return std::nullopt;
    only = SolveUnit{true, named.dimension, false};
  }
  return only;
}

namespace {

// What the bottom-up walk knows of a node.
enum class Kind {
  free,      // numbers with no unit written alone: whatever their place needs, else plain
  measured,  // of `unit`
  pending,   // of a quantity whose unit is not worked out yet
  unknown,   // of no unit that can be told
};

struct Measure {
  Kind kind = Kind::free;
  SolveUnit unit;
  double value = 0;  // a free node's, for exponents and the factor of a level in dB
};

Measure measured(Dimension dimension, bool decibel = false) {
  return {Kind::measured, {true, dimension, decibel}, 0};
}
const Measure kUnknown{Kind::unknown, {false, {}, false}, 0};

// The unit of an operand as its place reads it: a free number is plain there.
Dimension dimensionOf(const Measure& m) {
  return m.kind == Kind::measured ? m.unit.dimension : Dimension{};
}

double freeValue(Operation operation, double left, double right) {
  switch (operation) {
    case Operation::negate:
      return -left;
    case Operation::add:
      return left + right;
    case Operation::subtract:
      return left - right;
    case Operation::multiply:
      return left * right;
    case Operation::divide:
      return left / right;
    case Operation::power:
      return std::pow(left, right);
    case Operation::parallel:
      return left * right / (left + right);
    case Operation::squareRoot:
      return std::sqrt(left);
    case Operation::exponential:
      return std::exp(left);
    case Operation::logarithm10:
      return std::log10(left);
    case Operation::logarithmNatural:
      return std::log(left);
    case Operation::number:
    case Operation::quantity:
      break;
  }
  return 0;
}

// Two operands that must be alike: a free one takes the other's unit.
Measure alike(const Measure& a, const Measure& b) {
  if (a.kind == Kind::free) return b;
  if (b.kind == Kind::free) return a;
  if (a.unit.dimension != b.unit.dimension) return kUnknown;
  return measured(a.unit.dimension, a.unit.decibel && b.unit.decibel);
}

// 10·log and 20·log of a ratio are levels in dB.
bool isDecibelFactor(const Measure& factor, const Node& other, const Measure& otherMeasure) {
  return factor.kind == Kind::free && (std::fabs(factor.value) == 10 || std::fabs(factor.value) == 20) &&
         other.operation == Operation::logarithm10 && otherMeasure.kind == Kind::measured;
}

// combined - what node `n` is, its operands measured.
Measure combined(const Expressions& expressions, std::size_t n, const std::vector<Measure>& measures,
                 const std::vector<std::optional<SolveUnit>>& quantities) {
  const Node& node = expressions.nodes[n];
  if (node.operation == Operation::number) {
    // pi is a number written "pi", of no unit.
    if (const std::optional<SolveUnit> written = writtenUnit(expressions.writtenText(static_cast<int>(n))))
      return {Kind::measured, *written, node.value};
    return {Kind::free, {}, node.value};
  }
  if (node.operation == Operation::quantity) {
    const std::optional<SolveUnit>& given = quantities[static_cast<std::size_t>(node.index)];
    if (!given) return {Kind::pending, {}, 0};
    return given->known ? Measure{Kind::measured, *given, 0} : kUnknown;
  }
  const Measure& a = measures[static_cast<std::size_t>(node.left)];
  const Measure none{};
  const Measure& b = node.right >= 0 ? measures[static_cast<std::size_t>(node.right)] : none;
  if (a.kind == Kind::unknown || b.kind == Kind::unknown) return kUnknown;
  if (a.kind == Kind::pending || b.kind == Kind::pending) return {Kind::pending, {}, 0};
  if (a.kind == Kind::free && b.kind == Kind::free)
    return {Kind::free, {}, freeValue(node.operation, a.value, b.value)};
  switch (node.operation) {
    case Operation::negate:
      return a;
    case Operation::add:
    case Operation::subtract:
    case Operation::parallel:
      return alike(a, b);
    case Operation::multiply: {
      const Node& left = expressions.nodes[static_cast<std::size_t>(node.left)];
      const Node& right = expressions.nodes[static_cast<std::size_t>(node.right)];
      if (isDecibelFactor(a, right, b) || isDecibelFactor(b, left, a))
        return dimensionOf(a) == Dimension{} && dimensionOf(b) == Dimension{} ? measured({}, true) : kUnknown;
      // A level scaled by a plain number stays a level.
      const std::optional<Dimension> product = sum(dimensionOf(a), dimensionOf(b));
      if (!product) return kUnknown;
      return measured(*product,
                      (a.kind == Kind::free && b.unit.decibel) || (b.kind == Kind::free && a.unit.decibel));
    }
    case Operation::divide: {
      const std::optional<Dimension> quotient = difference(dimensionOf(a), dimensionOf(b));
      return quotient ? measured(*quotient, b.kind == Kind::free && a.unit.decibel) : kUnknown;
    }
    case Operation::power: {
      if (dimensionOf(b) != Dimension{}) return kUnknown;
      if (dimensionOf(a) == Dimension{}) return measured({});
      if (b.kind != Kind::free) return kUnknown;  // a resistance to a variable power
      const std::optional<Dimension> raised = scaled(dimensionOf(a), b.value);
      return raised ? measured(*raised) : kUnknown;
    }
    case Operation::squareRoot: {
      const std::optional<Dimension> root = scaled(dimensionOf(a), 0.5);
      return root ? measured(*root) : kUnknown;
    }
    case Operation::exponential:
    case Operation::logarithm10:
    case Operation::logarithmNatural:
      return dimensionOf(a) == Dimension{} ? measured({}) : kUnknown;
    case Operation::number:
    case Operation::quantity:
      break;
  }
  return kUnknown;
}

std::vector<Measure> measureNodes(const Expressions& expressions,
                                  const std::vector<std::optional<SolveUnit>>& quantities) {
  std::vector<Measure> measures;
  measures.reserve(expressions.nodes.size());
  for (std::size_t n = 0; n < expressions.nodes.size(); ++n)
    measures.push_back(combined(expressions, n, measures, quantities));
  return measures;
}

// assignPending - gives the quantities under each (node, dimension) of `wanted` the units that
// make the node of that dimension, where one operand alone is not known; true when it gave one.
bool assignPending(const Expressions& expressions, const std::vector<Measure>& measures,
                   std::vector<std::pair<int, Dimension>> wanted,
                   std::vector<std::optional<SolveUnit>>& quantities) {
  bool assigned = false;
  const auto known = [&](int node) {
    const Kind kind = measures[static_cast<std::size_t>(node)].kind;
    return kind == Kind::free || kind == Kind::measured;
  };
  const auto dimension = [&](int node) { return dimensionOf(measures[static_cast<std::size_t>(node)]); };
  const auto want = [&](int node, std::optional<Dimension> d) {
    if (d) wanted.emplace_back(node, *d);
  };
  while (!wanted.empty()) {
    const auto [at, d] = wanted.back();
    wanted.pop_back();
    if (measures[static_cast<std::size_t>(at)].kind != Kind::pending) continue;
    const Node& node = expressions.nodes[static_cast<std::size_t>(at)];
    switch (node.operation) {
      case Operation::quantity:
        if (!quantities[static_cast<std::size_t>(node.index)]) {
          quantities[static_cast<std::size_t>(node.index)] = SolveUnit{true, d, false};
          assigned = true;
        }
        break;
      case Operation::negate:
        wanted.emplace_back(node.left, d);
        break;
      case Operation::add:
      case Operation::subtract:
      case Operation::parallel:
        wanted.emplace_back(node.left, d);
        wanted.emplace_back(node.right, d);
        break;
      case Operation::multiply:
        if (known(node.left)) want(node.right, difference(d, dimension(node.left)));
        if (known(node.right)) want(node.left, difference(d, dimension(node.right)));
        break;
      case Operation::divide:
        if (known(node.right)) want(node.left, sum(d, dimension(node.right)));
        if (known(node.left)) want(node.right, difference(dimension(node.left), d));
        break;
      case Operation::squareRoot:
        want(node.left, sum(d, d));
        break;
      case Operation::power: {
        const Measure& exponent = measures[static_cast<std::size_t>(node.right)];
        if (exponent.kind != Kind::free || exponent.value == 0) break;
        if (const std::optional<Dimension> base = scaled(d, 1 / exponent.value))
          wanted.emplace_back(node.left, *base);
        break;
      }
      case Operation::number:
      case Operation::exponential:
      case Operation::logarithm10:
      case Operation::logarithmNatural:
        break;
    }
  }
  return assigned;
}

}  // namespace

InferredUnits inferUnits(const Expressions& expressions,
                         const std::vector<std::optional<SolveUnit>>& quantities,
                         const std::vector<UnitRequirement>& required) {
  std::vector<std::optional<SolveUnit>> units = quantities;
  units.resize(expressions.quantityNames.size());
  // Each round gives at least one quantity its unit, or ends.
  for (;;) {
    const std::vector<Measure> measures = measureNodes(expressions, units);
    std::vector<std::pair<int, Dimension>> wanted;
    for (const UnitRequirement& r : required) {
      if (r.unit.known) wanted.emplace_back(r.node, r.unit.dimension);
    }
    for (std::size_t n = 0; n < expressions.nodes.size(); ++n) {
      const Node& node = expressions.nodes[n];
      const auto kindOf = [&](int operand) { return measures[static_cast<std::size_t>(operand)].kind; };
      switch (node.operation) {
        case Operation::add:
        case Operation::subtract:
        case Operation::parallel:
          // One side known tells the other's.
          if (kindOf(node.left) == Kind::measured && kindOf(node.right) == Kind::pending)
            wanted.emplace_back(node.right, measures[static_cast<std::size_t>(node.left)].unit.dimension);
          if (kindOf(node.right) == Kind::measured && kindOf(node.left) == Kind::pending)
            wanted.emplace_back(node.left, measures[static_cast<std::size_t>(node.right)].unit.dimension);
          break;
        case Operation::exponential:
        case Operation::logarithm10:
        case Operation::logarithmNatural:
          wanted.emplace_back(node.left, Dimension{});
          break;
        case Operation::power:
          wanted.emplace_back(node.right, Dimension{});
          break;
        default:
          break;
      }
    }
    if (!assignPending(expressions, measures, std::move(wanted), units)) break;
  }
  // What nothing tells is not taken for a plain number: a bare reference voltage is not one.
  for (std::optional<SolveUnit>& unit : units) {
    if (!unit) unit = kUnknown.unit;
  }
  InferredUnits inferred;
  for (const Measure& m : measureNodes(expressions, units))
    inferred.nodes.push_back(m.kind == Kind::free ? SolveUnit{} : m.unit);
  for (const std::optional<SolveUnit>& unit : units) inferred.quantities.push_back(*unit);
  return inferred;
}

}  // namespace compcalc::solve
