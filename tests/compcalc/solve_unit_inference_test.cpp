// The units of compcalc solve's formulas worked out through their expressions, and the texts of
// units read and printed.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "compcalc/solve/expression.hpp"
#include "compcalc/solve/units.hpp"

namespace compcalc::solve {
namespace {

const SolveUnit kNotKnown{false, {}, false};

// The formulas' units, R… in Ω, C… in F, `given` by name, each formula `required` by name; also
// the quantities' units.
struct Inferred {
  std::map<std::string, SolveUnit> formulas;
  std::map<std::string, SolveUnit> quantities;
};
Inferred infer(const std::string& formulas, const std::map<std::string, Unit>& given = {},
               const std::map<std::string, Unit>& required = {}) {
  Expressions expressions;
  addFormulas(expressions, formulas);
  std::vector<std::optional<SolveUnit>> quantities;
  for (const std::string& name : expressions.quantityNames) {
    if (name.starts_with("R")) {
      quantities.push_back(unitOf(Unit::ohm));
    } else if (name.starts_with("C")) {
      quantities.push_back(unitOf(Unit::farad));
    } else if (given.contains(name)) {
      quantities.push_back(unitOf(given.at(name)));
    } else {
      quantities.push_back(std::nullopt);
    }
  }
  std::vector<UnitRequirement> requirements;
  for (const auto& [name, unit] : required) {
    requirements.push_back(
        {expressions.formulas[static_cast<std::size_t>(expressions.formulaIndex(name))].root, unitOf(unit)});
  }
  const InferredUnits units = inferUnits(expressions, quantities, requirements);
  Inferred inferred;
  for (const Formula& formula : expressions.formulas)
    inferred.formulas[formula.name] = units.nodes[static_cast<std::size_t>(formula.root)];
  for (std::size_t q = 0; q < expressions.quantityNames.size(); ++q)
    inferred.quantities[expressions.quantityNames[q]] = units.quantities[q];
  return inferred;
}

std::string unitOfFormula(const std::string& formula, const std::map<std::string, Unit>& given = {}) {
  const Inferred inferred = infer(formula, given);
  const SolveUnit& unit = inferred.formulas.begin()->second;
  return unit.known ? unitText(unit) : "(not known)";
}

TEST(SolveUnits, FollowTheFormulaThroughEveryOperation) {
  struct Case {
    const char* formula;
    const char* unit;
  };
  const std::map<std::string, Unit> given = {{"V", Unit::volt}, {"I", Unit::ampere}};
  const std::vector<Case> cases = {
      {"T = R*C", "s"},
      {"f = 1/(2*pi*R*C)", "Hz"},
      {"I = V/R", "A"},
      {"P = V^2/R", "W"},
      {"P = V*I", "W"},
      {"G = R1/R2", ""},
      {"G = 1 + R2/R1", ""},
      {"R = R1||R2", "Ω"},
      {"x = -R1", "Ω"},
      {"Q = sqrt(R1/R2)", ""},
      {"t = sqrt(R1*C1*R2*C2)", "s"},
      {"x = sqrt(R*C)", "√s"},
      {"x = R1^2", "Ω²"},
      {"x = (R1 - 2)^-2", "1/Ω²"},
      {"x = R1*R2*R3", "Ω³"},
      {"x = C/R", "A²·s/V²"},
      {"x = V*C*R^0.5", "V^0.5·A^0.5·s"},
      // A number without a unit written stands for what its place needs.
      {"x = R1 + 100", "Ω"},
      {"x = 1k*2 + R1", "Ω"},
      {"x = 2*3", ""},
      {"x = sqrt(16) + exp(0) + log(1000) + ln(1)", ""},
      // One with a unit written is of that unit.
      {"v = 3.3V - 1e-3", "V"},
      {"c = 100n + 22pF", "F"},
      {"r = 2R2 * 10Ohm", "Ω²"},
      {"f = 1.59kHz", "Hz"},
      // Levels: 10·log and 20·log of a ratio, scaled or shifted by a number.
      {"A = 20*log(R1/R2)", "dB"},
      {"A = log(R1/R2)*10", "dB"},
      {"A = -20*log(R1/R2) + 3", "dB"},
      {"A = 20*log(R1/R2)/2", "dB"},
      {"x = 2*log(R1/R2)", ""},
      {"x = 20*ln(R1/R2)", ""},
      {"x = ln(R1/R2)", ""},
      {"x = exp(R*C*1kHz)", ""},
      {"x = exp(R*C*1k)", "(not known)"},
      // Units that do not agree, and exponents that cannot be told.
      {"f = R1 - R1 + 3*C", "(not known)"},
      {"f = -log(R1) + R2", "(not known)"},
      {"G = exp(R1)", "(not known)"},
      {"G = 1 + 0*exp(R1)", "(not known)"},
      {"f = R1^R2", "(not known)"},
      {"f = sqrt(R1)", "√Ω"},
      {"f = sqrt(sqrt(R1))", "(not known)"},
      {"f = 20*log(R1)", "(not known)"},
      // Past the 32nd power of a unit.
      {"f = R1^32", "V^32/A^32"},
      {"f = R1^40", "(not known)"},
      {"f = R1^20*R1^20", "(not known)"},
      {"f = R1^20/R1^-20", "(not known)"},
  };
  for (const Case& c : cases) EXPECT_EQ(unitOfFormula(c.formula, given), c.unit) << c.formula;
}

TEST(SolveUnits, QuantitiesWithoutAUnitTakeTheirPlaces) {
  // A sum with a known side gives the other its unit, also inside a parallel combination.
  const Inferred pad = infer("Zin = Rs || (Rp + (Rs || Z))");
  EXPECT_EQ(pad.quantities.at("Z"), unitOf(Unit::ohm));
  EXPECT_EQ(pad.formulas.at("Zin"), unitOf(Unit::ohm));
  // A required unit goes down through quotients and powers to the constants under it.
  const Inferred led = infer("I = (Vs - Vf)/R; P = (Vs - Vf)^2/R", {}, {{"I", Unit::ampere}});
  EXPECT_EQ(led.quantities.at("Vs"), unitOf(Unit::volt));
  EXPECT_EQ(led.quantities.at("Vf"), unitOf(Unit::volt));
  EXPECT_EQ(led.formulas.at("P"), unitOf(Unit::watt));
  // Through a power, in halves of exponents (a watt is no energy, but the rule holds).
  EXPECT_EQ(unitText(infer("E = C*V^2/2", {}, {{"E", Unit::watt}}).quantities.at("V")), "V/s^0.5");
  const Inferred time = infer("t = K/R", {}, {{"t", Unit::second}});
  EXPECT_EQ(unitText(time.quantities.at("K")), "V·s/A");
  // An exponent and a logarithm's argument are plain.
  EXPECT_EQ(infer("x = R1^n").quantities.at("n"), SolveUnit{});
  EXPECT_EQ(unitText(infer("x = ln(V*R1)").quantities.at("V")), "1/Ω");
  // Nothing to tell: not known, and neither is what it makes.
  const Inferred reference = infer("Vout = Vref*(1 + Rt/Rb)");
  EXPECT_EQ(reference.quantities.at("Vref"), kNotKnown);
  EXPECT_EQ(reference.formulas.at("Vout"), kNotKnown);
  EXPECT_EQ(infer("G = K*R1/R2", {}, {{"G", Unit::number}}).quantities.at("K"), SolveUnit{});
  EXPECT_EQ(infer("Vout = Vref*(1 + Rt/Rb)", {{"Vref", Unit::volt}}).formulas.at("Vout"), unitOf(Unit::volt));
  // A given unit is not overruled: the sum of unlike units is not known.
  EXPECT_EQ(infer("x = V + R1", {{"V", Unit::volt}}).formulas.at("x"), kNotKnown);
}

TEST(SolveUnits, TextsOfUnitsReadAndPrinted) {
  struct Written {
    const char* text;
    std::optional<SolveUnit> unit;
  };
  const SolveUnit decibel{true, {}, true};
  const std::vector<Written> written = {
      {"1.59kHz", unitOf(Unit::hertz)},
      {"3V3", unitOf(Unit::volt)},
      {"2R2", unitOf(Unit::ohm)},
      {"10mA", unitOf(Unit::ampere)},
      {"22pF", unitOf(Unit::farad)},
      {"1ms", unitOf(Unit::second)},
      {"-6dB", decibel},
      {"10m", std::nullopt},
      {"4k7", std::nullopt},
      {"1M", std::nullopt},
      {"0.8", std::nullopt},
      {"1e3", std::nullopt},
      {"2%", std::nullopt},
      {"dB", std::nullopt},
  };
  for (const Written& w : written) EXPECT_EQ(writtenUnit(w.text), w.unit) << w.text;

  for (const char* name : {"V", "A", "Ω", "ohm", "F", "Hz", "s", "W"})
    EXPECT_TRUE(readUnitName(name).has_value()) << name;
  EXPECT_EQ(readUnitName("ohm"), unitOf(Unit::ohm));
  EXPECT_EQ(readUnitName("dB"), decibel);
  EXPECT_EQ(readUnitName("1"), SolveUnit{});
  for (const char* name : {"", "kHz", "mA", "hz", "S", "V/A", "none"})
    EXPECT_FALSE(readUnitName(name).has_value()) << name;

  EXPECT_EQ(formatValue(1592.4, unitOf(Unit::hertz)), "1.592 kHz");
  EXPECT_EQ(formatValue(0.01, unitOf(Unit::ampere)), "10 mA");
  EXPECT_EQ(formatValue(-3.0103, decibel), "-3.0103 dB");
  EXPECT_EQ(formatValue(11, SolveUnit{}), "11");
  EXPECT_EQ(formatValue(2.5, kNotKnown), "2.5");
  EXPECT_EQ(formatValue(2.5e6, infer("x = R1^2").formulas.at("x")), "2.5e+06 Ω²");
  EXPECT_EQ(unitNounText(unitOf(Unit::hertz)), "a frequency (Hz)");
  EXPECT_EQ(unitNounText(SolveUnit{}), "a plain number");
}

}  // namespace
}  // namespace compcalc::solve
