// The formula language: what it accepts (each checked by its value at a few quantities) and what it
// refuses, with the column each message points at.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "compcalc/model/quantity.hpp"
#include "compcalc/solve/evaluation.hpp"
#include "compcalc/solve/expression.hpp"

namespace compcalc::solve {
namespace {

// The first formula's value with every quantity, in order of first use, set to the next of `values`.
double valueOf(const std::string& text, std::vector<double> values = {}) {
  Expressions expressions;
  addFormulas(expressions, text);
  values.resize(expressions.quantityNames.size(), 1);
  std::vector<double> nodes;
  evaluate(expressions, values, nodes);
  return nodes[static_cast<std::size_t>(expressions.formulas.back().root)];
}

TEST(SolveExpression, AcceptedTextsAndTheirValues) {
  const double pi = std::numbers::pi;
  const struct {
    const char* text;
    std::vector<double> quantities;
    double value;
  } cases[] = {
      {"G = 1 + R2/R1", {10e3, 1e3}, 11},
      {"x = 2 + 3*4 - 6/3", {}, 12},
      {"x = 2^3^2", {}, 512},  // right-associative
      {"x = -2^2", {}, -4},    // the power binds tighter than the sign
      {"x = 2^-1", {}, 0.5},
      {"x = (1 + 2)*3", {}, 9},
      {"R = R1||R2", {3e3, 6e3}, 2e3},
      {"R = Ra + Rb||Rc", {1e3, 2e3, 2e3}, 2e3},  // || before +
      {"R = 2*Ra||Rb", {1e3, 2e3}, 1e3},          // * before ||
      {"x = 4k7", {}, 4700},
      {"f = 1.59kHz", {}, 1590},
      {"c = 100n + 22pF", {}, 100.022e-9},
      {"v = 3.3V - 1e-3", {}, 3.299},
      {"r = 2R2 * 10Ohm", {}, 22},
      {"fc = 1/(2*pi*R*C)", {10e3, 10e-9}, 1 / (2 * pi * 10e3 * 10e-9)},
      {"x = sqrt(16) + exp(0) + log(1000) + ln(1)", {}, 8},
      {"  spaced\t=  R1 ", {5}, 5},
      {"a = 2; b = a*a + R", {1}, 5},  // a formula uses the ones before it
      {"last = 1;", {}, 1},            // a last ';' ends no formula
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(valueOf(c.text, c.quantities), c.value, 1e-12 * std::fabs(c.value)) << c.text;
  }
}

TEST(SolveExpression, RefusedTextsPointAtTheColumn) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"G = (1 + R2/R1", "formula 1, column 15: expected \")\""},
      {"G = 1 + ", "formula 1, column 9: expected a number, a name or \"(\""},
      {"G 1 + R2", "formula 1, column 3: expected \"=\""},
      {"= R1", "formula 1, column 1: expected the formula's name"},
      {"G = 1 R2", "formula 1, column 7: expected an operator"},
      {"G = 4x7 * R", "formula 1, column 5: \"4x7\" is not a number"},
      {"G = sin(R1)", "formula 1, column 5: unknown function \"sin\""},
      {"G = sqrt R1", "formula 1, column 10: expected \"(\" after sqrt"},
      {"G = R1 # 2", "formula 1, column 8: expected an operator"},
      {"G = R1; G = R2", "formula 2, column 9: formula \"G\" is given twice"},
      {"G = 1; H = (R1", "formula 2, column 15: expected \")\""},
      {"pi = 3", "formula 1, column 1: \"pi\" cannot name a formula"},
      {"x = 10µ + (", "formula 1, column 12: expected a number, a name or \"(\""},  // "µ" is one column
      {"G = 1e25*R1",
       "formula 1, column 5: \"1e25\" is outside 1e-24..1e+24, the magnitudes compcalc computes "
       "with"},
      {"G = R1; H = G*1e-25",
       "formula 2, column 15: \"1e-25\" is outside 1e-24..1e+24, the magnitudes compcalc computes with"},
  };
  for (const auto& c : cases) {
    Expressions expressions;
    try {
      addFormulas(expressions, c.text);
      ADD_FAILURE() << c.text << " was accepted";
    } catch (const UsageError& error) {
      EXPECT_EQ(error.message, c.message) << c.text;
    }
  }
}

// A million levels of each kind of nesting are refused at the 201st inside the formula's own, where
// the parser's stack holds a few hundred KiB (the sanitizer build's too); a million terms of a sum,
// a product or a parallel chain are loops and are taken.
TEST(SolveExpression, NestingIsBoundedAtAnyDepth) {
  constexpr int kDeep = 1'000'000;
  const auto repeated = [](const std::string& text, int count) {
    std::string all;
    all.reserve(text.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) all += text;
    return all;
  };
  const std::string tooDeep = "nested deeper than 200 levels (parentheses, functions, signs and exponents)";
  const struct {
    std::string text;
    int column;
  } refused[] = {
      {"G = " + repeated("(", kDeep) + "R1" + repeated(")", kDeep), 206},
      {"G = " + repeated("sqrt(", kDeep) + "R1" + repeated(")", kDeep), 1010},
      {"G = " + repeated("ln(", kDeep) + "R1" + repeated(")", kDeep), 608},
      {"G = " + repeated("-", kDeep) + "R1", 206},
      {"G = " + repeated("+", kDeep) + "R1", 206},
      {"G = " + repeated("2^", kDeep) + "R1", 407},
      {"G = " + repeated("R1*(", kDeep) + "R1" + repeated(")", kDeep), 809},
  };
  for (const auto& c : refused) {
    Expressions expressions;
    try {
      addFormulas(expressions, c.text);
      ADD_FAILURE() << c.text.substr(0, 20) << "... was accepted";
    } catch (const UsageError& error) {
      EXPECT_EQ(error.message, "formula 1, column " + std::to_string(c.column) + ": " + tooDeep)
          << c.text.substr(0, 20);
    }
  }
  const struct {
    std::string text;
    double value;
  } taken[] = {
      {"G = 1" + repeated(" + 1", kDeep - 1), kDeep},
      {"G = 1" + repeated("*1", kDeep - 1), 1},
      {"G = 2" + repeated("||2", kDeep - 1), 2.0 / kDeep},
      {"G = " + repeated("(", 200) + "5" + repeated(")", 200), 5},
      {"G = " + repeated("-", 200) + "5", 5},
  };
  for (const auto& c : taken) EXPECT_NEAR(valueOf(c.text), c.value, 1e-9 * c.value) << c.text.substr(0, 20);
}

}  // namespace
}  // namespace compcalc::solve
