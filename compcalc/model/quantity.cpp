#include "compcalc/model/quantity.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace compcalc {

std::string unitNoun(Unit unit) {
  switch (unit) {
    case Unit::volt:
      return "a voltage";
    case Unit::ampere:
      return "a current";
    case Unit::ohm:
      return "a resistance";
    case Unit::farad:
      return "a capacitance";
    case Unit::hertz:
      return "a frequency";
    case Unit::second:
      return "a time";
    case Unit::watt:
      return "a power";
    case Unit::fraction:
      return "a fraction or percentage";
    case Unit::number:
      return "a number";
  }
  return "a number";
}

std::string unitSymbol(Unit unit) {
  switch (unit) {
    case Unit::volt:
      return "V";
    case Unit::ampere:
      return "A";
    case Unit::ohm:
      return "Ω";
    case Unit::farad:
      return "F";
    case Unit::hertz:
      return "Hz";
    case Unit::second:
      return "s";
    case Unit::watt:
      return "W";
    case Unit::fraction:
    case Unit::number:
      return "";
  }
  return "";
}

namespace {

// The power of ten of an SI prefix or RKM letter; nothing when `letter` is none. 'R' is the ohm's RKM letter.
std::optional<int> prefixExponent(std::string_view letter, Unit unit) {
  if (letter == "p") return -12;
  if (letter == "n") return -9;
  if (letter == "u" || letter == "µ") return -6;
  if (letter == "m") return -3;
  if (letter == "k" || letter == "K") return 3;
  if (letter == "M") return 6;
  if (letter == "G") return 9;
  if (letter == "R" && unit == Unit::ohm) return 0;
  return std::nullopt;
}

// The spellings of each unit after the number (and its prefix).
bool isUnitSpelling(std::string_view text, Unit unit) {
  switch (unit) {
    case Unit::volt:
      return text == "V";
    case Unit::ampere:
      return text == "A";
    case Unit::ohm:
      return text == "Ω" || text == "Ohm" || text == "ohm" || text == "Ohms" || text == "ohms";
    case Unit::farad:
      return text == "F";
    case Unit::hertz:
      return text == "Hz";
    case Unit::second:
      return text == "s";
    case Unit::watt:
      return text == "W";
    case Unit::fraction:
    case Unit::number:
      return text == "%";
  }
  return false;
}

// The length of the prefix letter at the start of `text` ("µ" takes two bytes), 0 when there is none.
std::size_t prefixLength(std::string_view text, Unit unit) {
  if (text.starts_with("µ")) return std::string_view("µ").size();
  if (!text.empty() && prefixExponent(text.substr(0, 1), unit)) return 1;
  return 0;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The digits-and-point mantissa "4.7", "12", ".5" with an optional exponent, as from_chars reads it.
std::optional<double> parsePlainNumber(std::string_view text) {
  if (text.empty() || text.front() == '+') return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  // from_chars also takes "inf" and "nan"; only digits may start a mantissa here.
  const std::string_view digits = text.front() == '-' ? text.substr(1) : text;
  if (digits.empty() || !(isDigit(digits.front()) || digits.front() == '.')) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> parseQuantity(std::string_view text, Unit unit) {
  // The numeric head: sign, digits, point, exponent; an 'e' only counts when digits follow it.
  std::size_t end = 0;
  if (end < text.size() && text[end] == '-') ++end;
  while (end < text.size() && (isDigit(text[end]) || text[end] == '.')) ++end;
  if (end + 1 < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    std::size_t exponentEnd = end + 1;
    if (text[exponentEnd] == '+' || text[exponentEnd] == '-') ++exponentEnd;
    if (exponentEnd < text.size() && isDigit(text[exponentEnd])) {
      while (exponentEnd < text.size() && isDigit(text[exponentEnd])) ++exponentEnd;
      end = exponentEnd;
    }
  }
  std::string number(text.substr(0, end));
  std::string_view rest = text.substr(end);
  // The prefix and the percent sign become a decimal exponent of the text, so that from_chars rounds
  // once: "4k7" reads as 4.7e3, exactly the double of the series value 4700.
  int exponent = 0;
  const std::size_t prefix = prefixLength(rest, unit);
  if (prefix > 0) {
    if (number.find_first_of("eE") != std::string::npos) return std::nullopt;
    exponent = *prefixExponent(rest.substr(0, prefix), unit);
    rest.remove_prefix(prefix);
    // RKM: the letter stands for the decimal point ("4k7", "2R2", "4u7").
    std::size_t fractionEnd = 0;
    while (fractionEnd < rest.size() && isDigit(rest[fractionEnd])) ++fractionEnd;
    if (fractionEnd > 0) {
      if (number.find('.') != std::string::npos) return std::nullopt;
      // Only the ohm's letter may stand first ("R47"); "k7" is no value.
      if ((number.empty() || number == "-") && exponent != 0) return std::nullopt;
      number += '.';
      number += rest.substr(0, fractionEnd);
      rest.remove_prefix(fractionEnd);
    }
  }
  if (!rest.empty()) {
    if (!isUnitSpelling(rest, unit)) return std::nullopt;
    if (rest == "%") {
      if (prefix > 0 || number.find_first_of("eE") != std::string::npos) return std::nullopt;
      exponent = -2;
    }
  }
  const std::optional<double> mantissaCheck = parsePlainNumber(number);
  if (!mantissaCheck) return std::nullopt;
  if (exponent == 0) return mantissaCheck;
  return parsePlainNumber(number + "e" + std::to_string(exponent));
}

std::optional<ValueRange> parseRange(std::string_view text, Unit unit) {
  const std::size_t dots = text.find("..");
  if (dots == std::string_view::npos) return std::nullopt;
  const std::optional<double> min = parseQuantity(text.substr(0, dots), unit);
  const std::optional<double> max = parseQuantity(text.substr(dots + 2), unit);
  if (!min || !max || *min > *max) return std::nullopt;
  return ValueRange{*min, *max};
}

namespace {

std::string quoted(const std::string& option, const std::string& text, const std::string& what) {
  return option + ": \"" + text + "\" " + what;
}

}  // namespace

double readQuantity(const std::string& option, const std::string& text, Unit unit) {
  const std::optional<double> value = parseQuantity(text, unit);
  if (!value) throw UsageError{quoted(option, text, "is not " + unitNoun(unit))};
  return *value;
}

ValueRange readRange(const std::string& option, const std::string& text, Unit unit) {
  const std::optional<ValueRange> range = parseRange(text, unit);
  if (!range)
    throw UsageError{quoted(option, text, "is not a range MIN..MAX of " + unitNoun(unit).substr(2) + "s")};
  return *range;
}

std::vector<std::string> readValueTexts(const std::string& option, const std::string& text) {
  std::string list = text;
  if (text.starts_with("@")) {
    std::ifstream file(text.substr(1));
    if (!file) throw UsageError{quoted(option, text.substr(1), "cannot be read")};
    std::ostringstream content;
    content << file.rdbuf();
    list = content.str();
  }
  std::vector<std::string> items(1);
  for (const char c : list) {
    if (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!items.back().empty()) items.emplace_back();
    } else {
      items.back() += c;
    }
  }
  if (items.back().empty()) items.pop_back();
  if (items.empty()) throw UsageError{quoted(option, text, "holds no values")};
  return items;
}

std::vector<double> readValueList(const std::string& option, const std::string& text, Unit unit) {
  std::vector<double> values;
  for (const std::string& item : readValueTexts(option, text))
    values.push_back(readQuantity(option, item, unit));
  return values;
}

}  // namespace compcalc
