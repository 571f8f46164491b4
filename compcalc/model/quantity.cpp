#include "compcalc/model/quantity.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "compcalc/cli/defaults.hpp"
#include "compcalc/model/file_text.hpp"
#include "compcalc/model/si_format.hpp"
#include "compcalc/model/utf8.hpp"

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

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string asciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// `text` with `part` (a view into it) replaced by `replacement`.
std::string replaced(std::string_view text, std::string_view part, std::string_view replacement) {
  const auto at = static_cast<std::size_t>(part.data() - text.data());
  return std::string(text.substr(0, at)) + std::string(replacement) +
         std::string(text.substr(at + part.size()));
}

struct Prefix {
  std::string_view text;  // as written, a view into the entry
  int exponent;
};

// The SI prefix that `text` starts with: meg in any case, µ or μ, or one letter; the letter's case
// tells m (milli) from M (mega) and nothing else.
std::optional<Prefix> prefixAt(std::string_view text) {
  if (asciiLower(text.substr(0, 3)) == "meg") return Prefix{text.substr(0, 3), 6};
  for (const std::string_view micro : {"µ", "μ"}) {
    if (text.starts_with(micro)) return Prefix{text.substr(0, micro.size()), -6};
  }
  if (text.empty()) return std::nullopt;
  const std::string_view letter = text.substr(0, 1);
  switch (letter[0]) {
    case 'p':
    case 'P':
      return Prefix{letter, -12};
    case 'n':
    case 'N':
      return Prefix{letter, -9};
    case 'u':
    case 'U':
      return Prefix{letter, -6};
    case 'm':
      return Prefix{letter, -3};
    case 'k':
    case 'K':
      return Prefix{letter, 3};
    case 'M':
      return Prefix{letter, 6};
    case 'g':
    case 'G':
      return Prefix{letter, 9};
    default:
      return std::nullopt;
  }
}

// Whether `text` spells `unit`, in any case; "%" is the unit of fractions and plain numbers. No
// spelling starts with a prefix letter, so a prefix is never mistaken for a unit or the reverse.
bool spellsUnit(std::string_view text, Unit unit) {
  const std::string lower = asciiLower(text);
  switch (unit) {
    case Unit::volt:
      return lower == "v";
    case Unit::ampere:
      return lower == "a";
    case Unit::ohm:
      // Greek capital omega, as printed, and the ohm sign.
      return text == "Ω" || text == "Ω" || lower == "ohm" || lower == "ohms" || lower == "r";
    case Unit::farad:
      return lower == "f";
    case Unit::hertz:
      return lower == "hz";
    case Unit::second:
      return lower == "s";
    case Unit::watt:
      return lower == "w";
    case Unit::fraction:
    case Unit::number:
      return text == "%";
  }
  return false;
}

// An entry taken apart: the decimal text of its value and what the entry was written with.
struct Entry {
  std::string mantissa;    // sign, digits and point, as from_chars reads them
  long long exponent = 0;  // the written exponent ("1e3"), 0 when there is none
  bool writtenExponent = false;
  std::optional<Prefix> prefix;
  std::string_view unit;  // the unit's spelling, or the RKM letter that stands for it
};

// The length of the digits that `text` starts with.
std::size_t digitsAt(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && isDigit(text[end])) ++end;
  return end;
}

// Takes `text` apart by the grammar of parseQuantity; nothing unless every character has its place.
std::optional<Entry> splitEntry(std::string_view text, Unit unit) {
  // One blank may stand after the number or after the prefix ("4.7 kΩ", "4.7k Ω", "5 %"), never last.
  if (text.ends_with(' ')) return std::nullopt;
  const bool dimensionless = unit == Unit::fraction || unit == Unit::number;
  Entry entry;
  std::string_view rest = text;
  if (rest.starts_with('-')) {
    entry.mantissa += '-';
    rest.remove_prefix(1);
  }
  while (!rest.empty() && (isDigit(rest.front()) || rest.front() == '.')) {
    entry.mantissa += rest.front();
    rest.remove_prefix(1);
  }
  // An e is an exponent only with digits after it (and its sign).
  if (rest.size() > 1 && (rest[0] == 'e' || rest[0] == 'E')) {
    const std::size_t sign = rest[1] == '+' || rest[1] == '-' ? 1 : 0;
    const std::size_t digits = digitsAt(rest.substr(1 + sign));
    if (digits > 0) {
      int exponent = 0;
      const char* first = rest.data() + 1 + (rest[1] == '+' ? 1 : 0);
      const char* last = rest.data() + 1 + sign + digits;
      // An exponent beyond int makes every value of a command line infinite or zero.
      if (std::from_chars(first, last, exponent).ec != std::errc()) return std::nullopt;
      entry.exponent = exponent;
      entry.writtenExponent = true;
      rest.remove_prefix(1 + sign + digits);
    }
  }
  // RKM: a prefix or the unit's letter between digits stands for the point; only the ohm's R may
  // stand first ("R47"), as part codes do.
  const bool integerHead = entry.mantissa.find('.') == std::string::npos && !entry.writtenExponent;
  if (integerHead && !dimensionless) {
    const std::optional<Prefix> prefix = prefixAt(rest);
    const bool unitLetter = !prefix && spellsUnit(rest.substr(0, 1), unit);
    const std::size_t letter = prefix ? prefix->text.size() : 1;
    const std::size_t fraction = digitsAt(rest.substr(std::min(letter, rest.size())));
    const bool letterFirst = entry.mantissa.empty() || entry.mantissa == "-";
    if ((prefix || unitLetter) && fraction > 0 && (!letterFirst || (unitLetter && unit == Unit::ohm))) {
      if (prefix) entry.prefix = prefix;
      if (unitLetter) entry.unit = rest.substr(0, 1);
      entry.mantissa += '.';
      entry.mantissa += rest.substr(letter, fraction);
      rest.remove_prefix(letter + fraction);
      if (unitLetter) return rest.empty() ? std::optional(entry) : std::nullopt;
    }
  }
  const auto takeBlank = [&rest] {
    if (!rest.starts_with(' ')) return false;
    rest.remove_prefix(1);
    return true;
  };
  const bool blank = takeBlank();
  if (!entry.prefix && !dimensionless) {
    entry.prefix = prefixAt(rest);
    if (entry.prefix) {
      rest.remove_prefix(entry.prefix->text.size());
      if (!blank) takeBlank();
    }
  }
  if (!rest.empty() && !spellsUnit(rest, unit)) return std::nullopt;
  entry.unit = rest;
  return entry;
}

// What an entry reads as: its value, or a refusal and, when there is one, the hint that explains it.
struct Reading {
  std::optional<double> value;
  std::optional<std::string> hint;
};

std::string quotedText(std::string_view text) {
  std::string quoted(1, '"');
  quoted.append(text).push_back('"');
  return quoted;
}

// The refusals of the entries that could mean two things (see parseQuantity).
std::optional<std::string> ambiguity(std::string_view text, const Entry& entry, Unit unit) {
  if (entry.prefix && entry.prefix->exponent == 6 && unit != Unit::ohm && unit != Unit::hertz) {
    // Old capacitor markings wrote MF for the microfarad.
    const std::string micro =
        unit == Unit::farad ? replaced(text, entry.prefix->text, "u") + " for micro or " : "";
    return quotedText(text) + ": " + std::string(entry.prefix->text) + " is mega; write " + micro +
           replaced(text, entry.prefix->text, "m") + " for milli";
  }
  if (entry.prefix && entry.prefix->text == "m" && entry.unit == "hz") {
    const std::string_view suffix =
        text.substr(static_cast<std::size_t>(entry.prefix->text.data() - text.data()));
    return quotedText(text) + ": write " + replaced(text, suffix, "mHz") + " for millihertz or " +
           replaced(text, suffix, "MHz") + " for megahertz";
  }
  if (unit == Unit::farad && !entry.prefix && entry.unit == "f") {
    return quotedText(text) + ": write " + replaced(text, entry.unit, "F") +
           " for farads (f alone could be read as femto)";
  }
  return std::nullopt;
}

Reading readEntry(std::string_view text, Unit unit) {
  const std::optional<Entry> entry = splitEntry(text, unit);
  if (!entry) return {};
  if (std::optional<std::string> hint = ambiguity(text, *entry, unit)) return {std::nullopt, std::move(hint)};
  // An exponent and a prefix together ("1e3k") are no notation anyone writes.
  if (entry->writtenExponent && entry->prefix) return {};
  // The prefix and the percent sign become part of the decimal exponent, so that from_chars rounds
  // once: "4k7" reads as 4.7e3, exactly the double of the series value 4700. The sum stays far inside
  // long long: a written exponent is an int and a prefix at most 12.
  const bool percent = entry->unit == "%";
  const long long exponent =
      entry->exponent + (entry->prefix ? entry->prefix->exponent : 0) + (percent ? -2 : 0);
  const std::string decimal = entry->mantissa + "e" + std::to_string(exponent);
  double value = 0;
  const auto [end, error] = std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
  // The mantissa holds only a sign, digits and points, so from_chars meets no "inf" or "nan" here.
  if (error != std::errc() || end != decimal.data() + decimal.size() || !std::isfinite(value)) return {};
  if (unit == Unit::fraction && !percent && value > 1) {
    return {std::nullopt, fmt::format("{} would be {:g} %; write {}%", text, value * 100, text)};
  }
  return {value, std::nullopt};
}

}  // namespace

std::optional<double> parseQuantity(std::string_view text, Unit unit) {
  return readEntry(text, unit).value;
}

std::optional<std::string> entryHint(std::string_view text, Unit unit) {
  Reading reading = readEntry(text, unit);
  if (reading.value || reading.hint) return std::move(reading.hint);
  // A decimal comma: the same text with a point would be a value (or refused for a reason of its own).
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos)
    return std::nullopt;
  std::string withPoint(text);
  withPoint[comma] = '.';
  const Reading corrected = readEntry(withPoint, unit);
  if (!corrected.value && !corrected.hint) return std::nullopt;
  return quotedText(text) + " has a decimal comma; write " + withPoint;
}

std::optional<ValueRange> parseRange(std::string_view text, Unit unit, RangeEnds ends) {
  const std::size_t dots = text.find("..");
  if (dots == std::string_view::npos) return std::nullopt;
  const std::string_view minText = text.substr(0, dots);
  const std::string_view maxText = text.substr(dots + 2);
  // An open end is an empty one, and only one of them: ".." alone bounds nothing.
  const bool open = ends == RangeEnds::open && minText.empty() != maxText.empty();
  const std::optional<double> min = open && minText.empty() ? 0.0 : parseQuantity(minText, unit);
  const std::optional<double> max =
      open && maxText.empty() ? std::numeric_limits<double>::infinity() : parseQuantity(maxText, unit);
  if (!min || !max || *min > *max) return std::nullopt;
  return ValueRange{*min, *max};
}

namespace {

std::string quoted(const std::string& text, const std::string& what) {
  return "\"" + text + "\" " + what;
}

}  // namespace

double computable(const std::string& option, const std::string& text, double value) {
  const double magnitude = std::fabs(value);
  if (value != 0 && !(magnitude >= kSmallestMagnitude && magnitude <= kLargestMagnitude))
    throw UsageError{option, quoted(text, "is outside " + formatNumber(kSmallestMagnitude) + ".." +
                                              formatNumber(kLargestMagnitude) +
                                              ", the magnitudes compcalc computes with")};
  return value;
}

double readQuantity(const std::string& option, const std::string& text, Unit unit) {
  const std::optional<double> value = parseQuantity(text, unit);
  if (!value) {
    const std::optional<std::string> hint = entryHint(text, unit);
    throw hint ? UsageError{option, *hint} : UsageError{option, quoted(text, "is not " + unitNoun(unit))};
  }
  return computable(option, text, *value);
}

ValueRange readRange(const std::string& option, const std::string& text, Unit unit, RangeEnds ends) {
  const std::optional<ValueRange> range = parseRange(text, unit, ends);
  if (!range) {
    const std::string forms = ends == RangeEnds::open ? "MIN..MAX, MIN.. or ..MAX" : "MIN..MAX";
    throw UsageError{option,
                     quoted(text, "is not a range " + forms + " of " + unitNoun(unit).substr(2) + "s")};
  }
  // An open end (0 or infinite) stands for no bound, not for a value to compute with.
  computable(option, text, range->min);
  if (!std::isinf(range->max)) computable(option, text, range->max);
  return *range;
}

namespace {

// `text` with each # and the rest of its line taken out, as a board file has comments.
std::string withoutComments(std::string_view text) {
  std::string kept;
  bool comment = false;
  for (const char c : text) {
    if (c == '\n') comment = false;
    if (c == '#') comment = true;
    if (!comment) kept += c;
  }
  return kept;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

bool isEntrySeparator(char c) {
  return c == ',' || c == '\r' || c == '\n';
}

}  // namespace

std::vector<std::string> readValueTexts(const std::string& option, const std::string& text) {
  std::string list = text;
  if (text.starts_with("@")) {
    const std::string path = text.substr(1);
    try {
      list = readFileText(path, kMaxValueListBytes);
    } catch (const FileReadError& failure) {
      throw UsageError{option, quoted(path, "cannot be read: ") + failure.what()};
    }
    if (const std::optional<std::size_t> line = firstNonUtf8Line(list))
      throw UsageError{option, quoted(path, "is not UTF-8 text at line " + std::to_string(*line))};
    list = withoutComments(list);
  }
  // Words between blanks; one without digits ("kΩ", "V", "%") is the unit of the word before it,
  // unless a comma or a line's end stands between them.
  std::vector<std::string> items;
  std::size_t entryStart = 0;  // the first item since the last comma or line's end
  std::string word;
  const auto endWord = [&] {
    if (word.empty()) return;
    const bool unitOnly = word.find_first_of("0123456789") == std::string::npos;
    if (unitOnly && items.size() > entryStart) {
      items.back() += ' ' + word;
    } else {
      items.push_back(word);
    }
    word.clear();
  };
  for (const char c : list) {
    if (isBlank(c) || isEntrySeparator(c)) {
      endWord();
      if (isEntrySeparator(c)) entryStart = items.size();
    } else {
      word += c;
    }
  }
  endWord();
  if (items.empty()) throw UsageError{option, quoted(text, "holds no values")};
  if (items.size() > kMaxValueCount)
    throw UsageError{option, "more than " + std::to_string(kMaxValueCount) + " values"};
  return items;
}

std::vector<double> readValueList(const std::string& option, const std::string& text, Unit unit) {
  std::vector<double> values;
  for (const std::string& item : readValueTexts(option, text))
    values.push_back(readQuantity(option, item, unit));
  return values;
}

}  // namespace compcalc
