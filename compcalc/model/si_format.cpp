#include "compcalc/model/si_format.hpp"

#include <fmt/format.h>

#include <array>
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

// The value rounded to four significant digits, so that 999.96 picks the next prefix up.
double roundedToFourDigits(double value) {
  return std::stod(fmt::format("{:.4g}", value));
}

// The prefix whose mantissa of `magnitude` (> 0) lies in [1, 1000), clamped to p..G.
const Prefix& prefixFor(double magnitude) {
  const Prefix* chosen = &kPrefixes.front();
  for (const Prefix& prefix : kPrefixes) {
    if (magnitude >= std::pow(10.0, prefix.exponent)) chosen = &prefix;
  }
  return *chosen;
}

// The mantissa with up to four significant digits and no trailing zeros ("4.7", "330", "3.301").
std::string mantissaText(double mantissa) {
  std::string text = fmt::format("{:.4g}", mantissa);
  if (text.find('e') != std::string::npos) text = fmt::format("{:.0f}", mantissa);
  return text;
}

}  // namespace

std::string formatSi(double value, Unit unit) {
  if (unit == Unit::fraction) return formatPercent(value, false);
  const std::string symbol = unitSymbol(unit);
  const std::string space = symbol.empty() ? "" : " ";
  if (value == 0 || !std::isfinite(value)) return fmt::format("{}{}{}", value, space, symbol);
  if (unit == Unit::number) return mantissaText(value);
  const double rounded = roundedToFourDigits(value);
  const Prefix& prefix = prefixFor(std::fabs(rounded));
  const double mantissa = rounded / std::pow(10.0, prefix.exponent);
  return fmt::format("{} {}{}", mantissaText(mantissa), prefix.symbol, symbol);
}

std::string formatPercent(double fraction, bool withSign) {
  return withSign ? fmt::format("{:+.3f} %", fraction * 100) : fmt::format("{:.3f} %", fraction * 100);
}

std::string formatNumber(double value) {
  return fmt::format("{}", value);
}

std::string rkmCode(double value, Unit unit) {
  if (!(value > 0) || !std::isfinite(value)) return formatNumber(value);
  const double rounded = roundedToFourDigits(value);
  const Prefix& prefix = prefixFor(rounded);
  // Ohms without a prefix take the letter R: 470R, 2R2.
  const std::string_view letter = prefix.exponent == 0 && unit == Unit::ohm ? "R" : prefix.letter;
  std::string text = mantissaText(rounded / std::pow(10.0, prefix.exponent));
  const std::size_t point = text.find('.');
  if (letter.empty()) return text;
  if (point == std::string::npos) return text + std::string(letter);
  return text.substr(0, point) + std::string(letter) + text.substr(point + 1);
}

}  // namespace compcalc
