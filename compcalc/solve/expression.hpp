// The formula language of compcalc solve: `NAME = expression` with numbers in the tool's notation
// ("4k7", "1.59kHz", "100n"), + - * / ^, parentheses, || (the parallel combination), sqrt, exp,
// log (base 10), ln and pi. A formula may use the names of the formulas before it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace compcalc::solve {

enum class Operation {
  number,    // value
  quantity,  // index: a variable or a constant
  negate,
  add,
  subtract,
  multiply,
  divide,
  power,
  parallel,  // a·b/(a+b)
  squareRoot,
  exponential,
  logarithm10,
  logarithmNatural,
};

// The deepest nesting an expression may have, counted in parentheses, function calls, signs and
// exponents one inside the other: the parser descends one level of its recursion per level. A
// level of parentheses, the deepest kind, takes about 2.7 KiB of stack in the sanitizer build
// (8 MiB overflowed at 3,051 levels; 640 bytes in the release build), so 200 levels stay under
// 600 KiB, far inside a thread's 8 MiB. Every other walk over the nodes is a loop.
constexpr int kMaxNesting = 200;

// One node; its operands are earlier nodes, so evaluating the nodes in order evaluates each one
// after its operands.
struct Node {
  Operation operation = Operation::number;
  double value = 0;  // a number's value
  int index = -1;    // a quantity's index into Expressions::quantityNames
  int left = -1;     // the operand of a function or negation, the left one of a binary operation
  int right = -1;
  // Where it is written: characters [from, to) of Expressions::sources[source], for messages.
  int source = -1;
  std::size_t from = 0;
  std::size_t to = 0;
};

struct Formula {
  std::string name;
  std::string text;  // as written, trimmed
  int root = 0;      // its node
};

// Every formula of a request in one pool of nodes, with the quantities they name.
struct Expressions {
  std::vector<Node> nodes;
  std::vector<Formula> formulas;
  std::vector<std::string> quantityNames;  // in the order of first use
  std::vector<std::string> sources;        // every text parsed, as given

  // formulaIndex - the formula called `name`, or -1.
  int formulaIndex(const std::string& name) const;

  // writtenText - the node's subexpression as written ("R1^1000"), without the blanks around it.
  std::string writtenText(int node) const;
};

// addFormulas - parses one argument: formulas separated by ';', each `NAME = expression`. The
// formulas are numbered on from those already in `into`; an error is a UsageError "formula N,
// column C: ..." with C counted in characters of `text` from 1: also a number outside the
// magnitudes compcalc computes with and a nesting deeper than kMaxNesting.
void addFormulas(Expressions& into, const std::string& text);

// addExpression - parses a bare expression (the left side of a bound) into the pool and returns its
// node; an error is a UsageError "CONTEXT, column C: ...", C counted from `columnOffset` + 1.
int addExpression(Expressions& into, const std::string& text, const std::string& context, int columnOffset);

// readNumber - a number in the tool's notation in any unit: "4k7", "1.59kHz", "0.8", "22pF"; nothing
// when `text` is not one.
std::optional<double> readNumber(const std::string& text);

}  // namespace compcalc::solve
