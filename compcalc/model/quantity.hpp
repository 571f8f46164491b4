// Physical quantities as the command line writes them: SI prefixes, units, RKM codes, percent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace compcalc {

// What a number on the command line or in the output stands for.
enum class Unit { volt, ampere, ohm, farad, hertz, second, watt, fraction, number };

// The noun of a usage error: "a voltage", "a resistance", ...
std::string unitNoun(Unit unit);

// The symbol printed after a value: "V", "Ω", ... ("" for fractions and plain numbers).
std::string unitSymbol(Unit unit);

// parseQuantity - reads "12", "3.3V", "4k7", "4.7k", "2R2", "100n", "22pF", "35kOhm", "1kHz", "50%", "1e3".
// Returns nothing unless the whole text is one finite number in `unit`: a unit symbol, when written,
// must be the unit's own; a percent sign divides by 100 and is accepted for fractions and plain numbers.
std::optional<double> parseQuantity(std::string_view text, Unit unit);

struct ValueRange {
  double min = 0;
  double max = 0;
};

// parseRange - reads "MIN..MAX" (for example "10..1M"); nothing unless both ends parse and MIN <= MAX.
std::optional<ValueRange> parseRange(std::string_view text, Unit unit);

// A usage error: the option, the text and what was wrong; main prints it as
// `compcalc: --vin: "5x" is not a voltage` and exits with status 2.
struct UsageError {
  std::string message;
};

// readQuantity - parseQuantity or a UsageError naming `option`.
double readQuantity(const std::string& option, const std::string& text, Unit unit);

// readRange - parseRange or a UsageError naming `option`.
ValueRange readRange(const std::string& option, const std::string& text, Unit unit);

// readValueTexts - the entries of "LIST" (comma-, blank- or line-separated) or "@FILE" (the same, read
// from the file); a UsageError when the file cannot be read or holds no entry.
std::vector<std::string> readValueTexts(const std::string& option, const std::string& text);

// readValueList - the values of "LIST" (comma-, blank- or line-separated) or "@FILE" (the same, read
// from the file); a UsageError names the option and the first text that is not a value, or the file.
std::vector<double> readValueList(const std::string& option, const std::string& text, Unit unit);

}  // namespace compcalc
