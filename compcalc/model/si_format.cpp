#include "compcalc/model/si_format.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <string_view>

namespace compcalc {

namespace {

struct Prefix {
  int exponent;
  std::string_view symbol;  // as printed after the number
  std::string_view letter;  // as in a part code
};

constexpr std::array<Prefix, 8> kPrefixes = {{{-12, "p", "p"},
                                              {-9, "n", "n"},
                                              {-6, "µ", "u"},
                                              {-3, "m", "m"},
                                              {0, "", ""},
                                              {3, "k", "k"},
                                              {6, "M", "M"},
                                              {9, "G", "G"}}};

// A finite, non-zero magnitude rounded to four significant digits: the digits ("4700") and the
// power of ten of the first. fmt rounds the binary value correctly, so 999.96 gives "1000" and
// exponent 3; the exponent it writes lies in -324..308, so no range of the whole double is lost.
struct FourDigits {
  std::string digits;
  int exponent = 0;
};

FourDigits fourDigits(double magnitude) {
  assert(magnitude > 0 && std::isfinite(magnitude));
  const std::string text = fmt::format("{:.3e}", magnitude);  // "d.ddde+XX"
  FourDigits rounded{text.substr(0, 1) + text.substr(2, 3), 0};
  const char* exponent = text.data() + 6;
  if (*exponent == '+') ++exponent;
  std::from_chars(exponent, text.data() + text.size(), rounded.exponent);
  return rounded;
}

// The prefix of the thousands that holds `exponent`, clamped to p..G.
const Prefix& prefixFor(int exponent) {
  const int thousands = std::clamp((exponent >= 0 ? exponent : exponent - 2) / 3, -4, 3);
  return kPrefixes[static_cast<std::size_t>(thousands + 4)];
}

// The digits with the decimal point after `integerDigits` of them (zeros added on either side as
// needed), trailing zeros of the fraction dropped: "4.7", "330", "0.001", "3.301".
std::string plainDecimal(const std::string& digits, int integerDigits) {
  const int count = static_cast<int>(digits.size());
  std::string text = digits;
  if (integerDigits <= 0) {
    text.insert(0, static_cast<std::size_t>(2 - integerDigits), '0');
    text[1] = '.';
  } else if (integerDigits >= count) {
    return text.append(static_cast<std::size_t>(integerDigits - count), '0');
  } else {
    text.insert(static_cast<std::size_t>(integerDigits), 1, '.');
  }
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

// A finite, non-zero value in four significant digits scaled down by 10^scale.
std::string scaledText(double value, int scale) {
  const FourDigits rounded = fourDigits(std::fabs(value));
  return fmt::format("{}{}", value < 0 ? "-" : "",
                     plainDecimal(rounded.digits, rounded.exponent - scale + 1));
}

}  // namespace

std::string formatSi(double value, Unit unit) {
  if (unit == Unit::fraction) return formatPercent(value, false);
  const std::string symbol = unitSymbol(unit);
  const std::string space = symbol.empty() ? "" : " ";
  if (value == 0 || !std::isfinite(value)) return fmt::format("{}{}{}", value, space, symbol);
  if (unit == Unit::number) return scaledText(value, 0);
  const Prefix& prefix = prefixFor(fourDigits(std::fabs(value)).exponent);
  return fmt::format("{} {}{}", scaledText(value, prefix.exponent), prefix.symbol, symbol);
}

std::string formatPercent(double fraction, bool withSign) {
  return withSign ? fmt::format("{:+.3f} %", fraction * 100) : fmt::format("{:.3f} %", fraction * 100);
}

std::string formatNumber(double value) {
  return fmt::format("{}", value);
}

std::string rkmCode(double value, Unit unit) {
  if (!(value > 0) || !std::isfinite(value)) return formatNumber(value);
  const Prefix& prefix = prefixFor(fourDigits(value).exponent);
  // Ohms without a prefix take the letter R: 470R, 2R2.
  const std::string_view letter = prefix.exponent == 0 && unit == Unit::ohm ? "R" : prefix.letter;
  const std::string text = scaledText(value, prefix.exponent);
  const std::size_t point = text.find('.');
  if (letter.empty()) return text;
  if (point == std::string::npos) return text + std::string(letter);
  return text.substr(0, point) + std::string(letter) + text.substr(point + 1);
}

}  // namespace compcalc
