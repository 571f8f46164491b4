/*
 * Turns formula text into nodes appended to a shared pool, in which operands come before the
 * operations that use them. A text is first copied into the pool's sources, and the parser then
 * reads that copy, so each node can record where it was written. Parsing descends from sums
 * through parallel combinations, products, signs and powers to single numbers, names and
 * parentheses. A name resolves to the root of a formula already in the pool, else to a quantity,
 * which is added at its first use. Formula order therefore matters, and syntax errors leave as a
 * UsageError carrying a column.
 */
#include "compcalc/solve/expression.hpp"

#include <fmt/format.h>

#include <cmath>
#include <numbers>

#include "compcalc/cli/usage_error.hpp"
#include "compcalc/model/quantity.hpp"

namespace compcalc::solve {

int Expressions::formulaIndex(const std::string& name) const {
  for (std::size_t i = 0; i < formulas.size(); ++i) {
    if (formulas[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

std::string Expressions::writtenText(int node) const {
  const Node& n = nodes[static_cast<std::size_t>(node)];
  const std::string& source = sources[static_cast<std::size_t>(n.source)];
  std::size_t to = n.to;
  // A node's range can end in blanks, because take() skips them even when its token does not
  // follow: in "R1 * R2 + R3" the product's range runs up to the "+".
  while (to > n.from && (source[to - 1] == ' ' || source[to - 1] == '\t' || source[to - 1] == '\n' ||
                         source[to - 1] == '\r'))
    --to;
  return source.substr(n.from, to - n.from);
}

std::optional<double> readNumber(const std::string& text) {
  for (const Unit unit : {Unit::number, Unit::ohm, Unit::farad, Unit::volt, Unit::ampere, Unit::hertz,
                          Unit::second, Unit::watt}) {
    // The first unit that accepts the text gives the value and the unit itself is dropped, so the
    // parser does no checking of dimensions.
    if (const std::optional<double> value = parseQuantity(text, unit)) return value;
  }
  return std::nullopt;
}

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
// The cast matters where char is signed. Such bytes are accepted inside numbers only, so a name
// cannot contain "µ".
bool isNonAscii(char c) {
  return (static_cast<unsigned char>(c) & 0x80) != 0;
}
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A recursive-descent parser of one text. Precedence, loosest first: + and -; ||; * and /; unary
// minus; ^ (right-associative, so 2^-1 and -2^2 = -(2^2) read as in mathematics). Every cycle of
// the recursion (a parenthesis or function call, a sign, an exponent) passes through unary(),
// which counts the depth against kMaxNesting.
class Parser {
 public:
  // `text` is into.sources[source].
  Parser(Expressions& into, int source, std::size_t begin, std::size_t end, std::string context,
         int columnOffset)
      : into_(into),
        source_(source),
        text_(into.sources[static_cast<std::size_t>(source)]),
        position_(begin),
        end_(end),
        context_(std::move(context)),
        columnOffset_(columnOffset) {}

  void formula() {
    skipBlanks();
    const std::size_t nameStart = position_;
    if (position_ >= end_ || !isLetter(text_[position_])) fail(nameStart, "expected the formula's name");
    const std::string name = identifier();
    if (name == "pi" || isFunction(name)) fail(nameStart, "\"" + name + "\" cannot name a formula");
    if (into_.formulaIndex(name) >= 0) fail(nameStart, "formula \"" + name + "\" is given twice");
    skipBlanks();
    if (!take("=")) fail(position_, "expected \"=\"");
    const int root = wholeExpression();
    // Registered only after its expression is parsed, so name lookups find just the formulas
    // before it. The stored text includes the name and the "=".
    into_.formulas.push_back(Formula{name, trimmed(nameStart), root});
  }

  int wholeExpression() {
    const int root = sum();
    skipBlanks();
    // The descent stops at the first character it cannot use, so leftovers such as the second "3"
    // in "2 3" or an unmatched ")" are caught here.
    if (position_ < end_) fail(position_, "expected an operator");
    return root;
  }

 private:
  // primary() maps these names to operations and takes whatever is not listed there as ln, so a
  // new function needs a change in both places.
  static bool isFunction(const std::string& name) {
    return name == "sqrt" || name == "exp" || name == "log" || name == "ln";
  }

  // where - "formula 1, column 9" for the character at `at`.
  std::string where(std::size_t at) const {
    // Columns count characters, so a "µ" before the error is one.
    int column = columnOffset_ + 1;
    // Counted from the start of the whole source, not of the formula's piece: in "a=1;b=$" the "$"
    // is reported at column 7 of formula 2.
    for (std::size_t i = 0; i < at && i < text_.size(); ++i) {
      column += (static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80;
    }
    return fmt::format("{}, column {}", context_, column);
  }

  [[noreturn]] void fail(std::size_t at, const std::string& message) const {
    throw UsageError{where(at) + ": " + message};
  }

  std::string trimmed(std::size_t from) const {
    std::size_t to = end_;
    while (to > from && isBlank(text_[to - 1])) --to;
    return text_.substr(from, to - from);
  }

  void skipBlanks() {
    while (position_ < end_ && isBlank(text_[position_])) ++position_;
  }

  bool take(std::string_view token) {
    skipBlanks();
    // The second test keeps a token from reaching past end_, where the next formula of the same
    // text may begin. A refused token leaves the position after the skipped blanks.
    if (std::string_view(text_).substr(position_, token.size()) != token || position_ + token.size() > end_)
      return false;
    position_ += token.size();
    return true;
  }

  // add - the node, written from `from` to where the parser stands.
  int add(Node node, std::size_t from) {
    node.source = source_;
    node.from = from;
    node.to = position_;
    into_.nodes.push_back(node);
    return static_cast<int>(into_.nodes.size()) - 1;
  }

  int binary(Operation operation, int left, int right, std::size_t from) {
    return add(Node{operation, 0, -1, left, right}, from);
  }

  // The place where the next operand starts.
  std::size_t operandStart() {
    skipBlanks();
    return position_;
  }

  // The loop makes the operators left-associative: 8-3-2 becomes (8-3)-2 = 3. Since `from` stays
  // at the first operand, each longer node's written text covers the chain so far, an opening
  // parenthesis included.
  int sum() {
    const std::size_t from = operandStart();
    int left = parallel();
    for (;;) {
      if (take("+")) {
        left = binary(Operation::add, left, parallel(), from);
      } else if (take("-")) {
        left = binary(Operation::subtract, left, parallel(), from);
      } else {
        return left;
      }
    }
  }

  // Sits between sum and product, so R1 + R2 || R3 is R1 + (R2 || R3), while R1 || R2 * 2 is R1 ||
  // (R2 * 2).
  int parallel() {
    const std::size_t from = operandStart();
    int left = product();
    while (take("||")) left = binary(Operation::parallel, left, product(), from);
    return left;
  }

  int product() {
    const std::size_t from = operandStart();
    int left = unary();
    for (;;) {
      if (take("*")) {
        left = binary(Operation::multiply, left, unary(), from);
      } else if (take("/")) {
        left = binary(Operation::divide, left, unary(), from);
      } else {
        return left;
      }
    }
  }

  int unary() {
    const std::size_t from = operandStart();
    // Compares the depth before counting this call: the outermost call sees 0, so kMaxNesting
    // further levels pass and the next one fails. An error abandons the parser, so the count is
    // restored only on the normal return.
    if (depth_++ > kMaxNesting) {
      fail(from, fmt::format("nested deeper than {} levels (parentheses, functions, signs and exponents)",
                             kMaxNesting));
    }
    int node = 0;
    if (take("-")) {
      const int operand = unary();
      node = add(Node{Operation::negate, 0, -1, operand, -1}, from);
    } else if (take("+")) {
      // A leading plus changes nothing and makes no node, but it still counts as a level.
      node = unary();
    } else {
      node = power();
    }
    --depth_;
    return node;
  }

  int power() {
    const std::size_t from = operandStart();
    const int base = primary();
    if (take("^")) {
      // Reading the exponent through unary() allows a sign and groups to the right: 2^3^2 is
      // 2^(3^2) = 512.
      const int exponent = unary();
      return binary(Operation::power, base, exponent, from);
    }
    return base;
  }

  std::string identifier() {
    const std::size_t start = position_;
    while (position_ < end_ && (isLetter(text_[position_]) || isDigit(text_[position_]))) ++position_;
    return text_.substr(start, position_ - start);
  }

  int primary() {
    skipBlanks();
    const std::size_t start = position_;
    if (position_ >= end_) fail(start, "expected a number, a name or \"(\"");
    const char c = text_[position_];
    if (c == '(') {
      ++position_;
      const int inner = sum();
      if (!take(")")) fail(position_, "expected \")\"");
      return inner;
    }
    if (isDigit(c) || c == '.') return number();
    if (!isLetter(c)) fail(start, "expected a number, a name or \"(\"");
    const std::string name = identifier();
    if (isFunction(name)) {
      if (!take("(")) fail(position_, "expected \"(\" after " + name);
      const int argument = sum();
      if (!take(")")) fail(position_, "expected \")\"");
      const Operation operation = name == "sqrt"  ? Operation::squareRoot
                                  : name == "exp" ? Operation::exponential
                                  : name == "log" ? Operation::logarithm10
                                                  : Operation::logarithmNatural;
      return add(Node{operation, 0, -1, argument, -1}, start);
    }
    const std::size_t nameEnd = position_;
    skipBlanks();
    if (position_ < end_ && text_[position_] == '(') fail(start, "unknown function \"" + name + "\"");
    // Back to the end of the name, so the blanks skipped while looking for "(" stay out of the
    // node's range.
    position_ = nameEnd;
    if (name == "pi") return add(Node{Operation::number, std::numbers::pi}, start);
    // Shares the formula's existing nodes instead of copying them, so messages about them quote
    // the text where that formula was written.
    if (const int formula = into_.formulaIndex(name); formula >= 0) return into_.formulas[formula].root;
    return add(Node{Operation::quantity, 0, quantityIndex(name)}, start);
  }

  // Uses of one name share one index. An unfamiliar name is not an error here; it becomes a new
  // quantity.
  int quantityIndex(const std::string& name) {
    for (std::size_t i = 0; i < into_.quantityNames.size(); ++i) {
      if (into_.quantityNames[i] == name) return static_cast<int>(i);
    }
    into_.quantityNames.push_back(name);
    return static_cast<int>(into_.quantityNames.size()) - 1;
  }

  // A number runs from its first digit over digits, points, an exponent and the letters of a
  // prefix, unit or RKM code ("4k7", "1.59kHz", "2R2", "1e-3", "10µF").
  int number() {
    const std::size_t start = position_;
    while (position_ < end_) {
      const char c = text_[position_];
      // A sign belongs to the number only between an "e" that follows a digit and another digit:
      // "1e-3" is one token, "2-1" is three. Looking two characters back stays inside the token,
      // as it starts with a digit or a point, never an "e".
      const bool exponentSign =
          (c == '-' || c == '+') && (text_[position_ - 1] == 'e' || text_[position_ - 1] == 'E') &&
          isDigit(text_[position_ - 2]) && position_ + 1 < end_ && isDigit(text_[position_ + 1]);
      if (!(isDigit(c) || c == '.' || isLetter(c) || isNonAscii(c) || c == '%' || exponentSign)) break;
      ++position_;
    }
    // Letters are swallowed too, so there is no implied multiplication: "2x" is a single token,
    // not 2 times x.
    const std::string token = text_.substr(start, position_ - start);
    const std::optional<double> value = readNumber(token);
    if (!value) fail(start, "\"" + token + "\" is not a number");
    try {
      computable("", token, *value);
    } catch (const UsageError& error) {
      // Its message ": \"1e25\" is outside ..." follows the place; counting the column takes the
      // text before it, so only here.
      throw UsageError{where(start) + error.message};
    }
    return add(Node{Operation::number, *value}, start);
  }

  Expressions& into_;
  int source_;
  // Refers to an element of into_.sources, so no source may be added while a parser is in use:
  // growing the vector could move the string.
  const std::string& text_;
  std::size_t position_;
  std::size_t end_;
  std::string context_;
  int columnOffset_;
  int depth_ = 0;  // of unary() calls in progress
};

}  // namespace

// The text's index in into.sources once added.
int addSource(Expressions& into, const std::string& text) {
  into.sources.push_back(text);
  return static_cast<int>(into.sources.size()) - 1;
}

void addFormulas(Expressions& into, const std::string& text) {
  const int source = addSource(into, text);
  std::size_t begin = 0;
  for (;;) {
    // Without another ';' find gives npos, which the minimum turns into the end of the text.
    // "a=1;b=2" yields the pieces [0, 3) and [4, 7).
    const std::size_t end = std::min(text.find(';', begin), text.size());
    // A blank piece (after a last ';') is no formula.
    if (text.find_first_not_of(" \t\r\n", begin) < end) {
      // Numbered by the formulas already stored, so blank pieces do not count: in "a=1;;b=2" the
      // last is formula 2.
      Parser(into, source, begin, end, fmt::format("formula {}", into.formulas.size() + 1), 0).formula();
    }
    if (end == text.size()) return;
    begin = end + 1;
  }
}

int addExpression(Expressions& into, const std::string& text, const std::string& context, int columnOffset) {
  // The result is not entered among the formulas, so the returned index is the caller's only
  // handle on it. Its names resolve against the same formulas and quantities.
  return Parser(into, addSource(into, text), 0, text.size(), context, columnOffset).wholeExpression();
}

}  // namespace compcalc::solve
