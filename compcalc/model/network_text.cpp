/*
 * Turns one network's text into a NetworkList holding that single network, in two stages. A
 * recursive-descent parser first builds a tree in which a group never directly holds a group of
 * its own operator. The tree's form then picks the NetworkShape and the order of the parts. Syntax
 * errors and surplus parts both end in a UsageError that quotes the whole text.
 */
#include "compcalc/model/network_text.hpp"

#include <cctype>
#include <optional>
#include <utility>
#include <vector>

#include "compcalc/model/quantity.hpp"

namespace compcalc {

namespace {

// A parsed group: a part (op 0) or parts and groups joined by one operator.
struct Node {
  char op = 0;  // 0, '+' or '|'
  double value = 0;
  std::vector<Node> children;
};

class Parser {
 public:
  Parser(const std::string& option, const std::string& text, ComponentKind kind)
      : option_(option), text_(text), unit_(unitOf(kind)) {}

  Node parse() {
    Node node = group();
    // group() stops quietly at what it cannot continue with, such as the ")" of "4k7)" or a lone
    // "|", so leftover text is caught here.
    if (at_ != text_.size()) fail("has a stray \"" + text_.substr(at_, 1) + "\"");
    return node;
  }

  [[noreturn]] void fail(const std::string& what) const {
    throw UsageError{option_, "\"" + text_ + "\" " + what};
  }

 private:
  // group := term (op term)*, with one op throughout; nested groups of the same op are flattened.
  Node group() {
    Node first = term();
    const char op = nextOperator();
    if (!op) return first;
    Node node{op, 0, {}};
    adopt(node, std::move(first));
    for (char next = op; next; next = nextOperator()) {
      if (next != op) fail("mixes + and || without parentheses");
      // nextOperator only peeks, so the operator is consumed here; '|' stands for the two
      // characters "||".
      at_ += op == '+' ? 1 : 2;
      adopt(node, term());
    }
    return node;
  }

  // Splicing one level is enough, since the child's own group() has already flattened what lies
  // below it. A part has op 0, which no parent has, so it is kept whole.
  static void adopt(Node& parent, Node child) {
    if (child.op == parent.op) {
      for (Node& grandchild : child.children) parent.children.push_back(std::move(grandchild));
    } else {
      parent.children.push_back(std::move(child));
    }
  }

  char nextOperator() const {
    if (at_ < text_.size() && text_[at_] == '+') return '+';
    if (text_.compare(at_, 2, "||") == 0) return '|';
    return 0;
  }

  Node term() {
    if (at_ < text_.size() && text_[at_] == '(') {
      // Three parts never need more; the bound keeps the recursion shallow whatever the text.
      if (++depth_ > kMaxDepth) fail("nests parentheses deeper than three parts need");
      ++at_;
      Node inner = group();
      // Counts only the parentheses open now, so groups side by side do not add up.
      --depth_;
      if (at_ >= text_.size() || text_[at_] != ')') fail("has an unclosed parenthesis");
      ++at_;
      return inner;
    }
    // A part code runs to the next operator or parenthesis; a "+" of an exponent (1e+3) is its own.
    const std::size_t start = at_;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      // In "1e+3" the "+" at index 2 follows an "e" and a digit, so it stays in the code; in
      // "4k7+1k" it follows "7" and ends it. The bound on at_ keeps the look back two characters
      // within this code.
      const bool exponentSign = c == '+' && at_ > start + 1 &&
                                (text_[at_ - 1] == 'e' || text_[at_ - 1] == 'E') &&
                                std::isdigit(static_cast<unsigned char>(text_[at_ - 2]));
      if ((c == '+' && !exponentSign) || c == '|' || c == '(' || c == ')') break;
      ++at_;
    }
    const std::string code = text_.substr(start, at_ - start);
    const std::optional<double> value = parseQuantity(code, unit_);
    if (!value || !(*value > 0)) fail("has \"" + code + "\", not a positive " + unitNoun(unit_).substr(2));
    return Node{0, computable(option_, text_, *value), {}};
  }

  // References, so both strings must outlive the parser.
  const std::string& option_;
  const std::string& text_;
  static constexpr int kMaxDepth = 3;

  Unit unit_;
  std::size_t at_ = 0;
  int depth_ = 0;
};

bool allParts(const Node& node) {
  for (const Node& child : node.children) {
    if (child.op) return false;
  }
  return true;
}

}  // namespace

NetworkList parseNetworkText(const std::string& option, const std::string& text, ComponentKind kind) {
  Parser parser(option, text, kind);
  const Node root = parser.parse();
  std::vector<double> parts;
  NetworkShape shape = NetworkShape::single;
  if (!root.op) {
    parts = {root.value};
  } else if (allParts(root) && root.children.size() <= 3) {
    for (const Node& child : root.children) parts.push_back(child.value);
    const bool three = parts.size() == 3;
    shape = root.op == '+' ? (three ? NetworkShape::seriesOfThree : NetworkShape::series)
                           : (three ? NetworkShape::parallelOfThree : NetworkShape::parallel);
  } else if (root.children.size() == 2) {
    // A pair of parts in the other operator beside one part: (a||b)+c or (a+b)||c, either order.
    const bool groupFirst = root.children[0].op != 0;
    // The group's parts go first wherever it was written: 1k+(10k||22k) gives the parts 10k, 22k,
    // 1k.
    const Node& group = root.children[groupFirst ? 0 : 1];
    const Node& part = root.children[groupFirst ? 1 : 0];
    // Refuses (a||b)+(c||d), (a||b||c)+d and ((a+b)||c)+d in turn.
    if (part.op || group.children.size() != 2 || !allParts(group)) parser.fail("has more than three parts");
    parts = {group.children[0].value, group.children[1].value, part.value};
    // The group's operator needs no check: had it been the root's, adopt would have flattened it.
    shape = root.op == '+' ? NetworkShape::parallelThenSeries : NetworkShape::seriesThenParallel;
  } else {
    parser.fail("has more than three parts");
  }
  return NetworkList::ofNetwork(kind, std::move(parts), shape);
}

}  // namespace compcalc
