/*
 * Splits a number text in one left-to-right pass over a single index. Past the end peek yields
 * '\0', which matches no branch, so no step needs its own bounds check. The digit views point into
 * the caller's text, which must outlive them.
 */
#include "number_text.hpp"

#include <algorithm>

namespace rc {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::optional<NumberText> scanNumberText(std::string_view text) {
  std::size_t at = 0;
  const auto peek = [&] { return at < text.size() ? text[at] : '\0'; };
  const auto takeDigits = [&] {
    const std::size_t start = at;
    while (isDigit(peek())) ++at;
    return std::string_view(text.data() + start, at - start);  // substr would bring in a throw
  };

  NumberText number{};
  if (peek() == '+' || peek() == '-') number.negative = text[at++] == '-';
  number.integerDigits = takeDigits();
  bool mantissaPresent = !number.integerDigits.empty();
  if (peek() == '.') {
    ++at;
    // The point alone is enough: "." scans with both digit views empty, while "e5" is refused.
    mantissaPresent = true;
    number.fractionDigits = takeDigits();
  }
  if (!mantissaPresent) return std::nullopt;

  if (peek() == 'e' || peek() == 'E') {
    ++at;
    bool exponentNegative = false;
    if (peek() == '+' || peek() == '-') exponentNegative = text[at++] == '-';
    if (!isDigit(peek())) return std::nullopt;
    // The magnitude saturates at the limit, so that any count of digits is safe.
    int exponent = 0;
    for (; isDigit(peek()); ++at) exponent = std::min(exponent * 10 + (text[at] - '0'), kExponentLimit);
    // 12345 runs 1, 12, 123, 1234, 4999 and is refused; 0012 gives 12.
    if (exponent >= kExponentLimit) return std::nullopt;
    number.exponent = exponentNegative ? -exponent : exponent;
  }
  // Refuses leftovers such as the second point in "1.2.3".
  if (at != text.size()) return std::nullopt;
  return number;
}

}  // namespace rc
