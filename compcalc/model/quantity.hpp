// Physical quantities as the command line writes them: SI prefixes, units, RKM codes, percent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compcalc/cli/usage_error.hpp"

namespace compcalc {

// What a number on the command line or in the output stands for.
enum class Unit { volt, ampere, ohm, farad, hertz, second, watt, fraction, number };

// The noun of a usage error: "a voltage", "a resistance", ...
std::string unitNoun(Unit unit);

// The symbol printed after a value: "V", "Ω", ... ("" for fractions and plain numbers).
std::string unitSymbol(Unit unit);

// parseQuantity - reads one value as people type it and as this tool prints it ("4.7 kΩ", "96.12 µA").
// Returns nothing unless the whole text is one finite number in `unit`:
//   NUMBER [PREFIX] [UNIT]  with at most one blank after NUMBER or after PREFIX: "3.3V", "5 V", "1e3",
//                           "35kOhm", "4.7KOHM", "38khz", "1meg", "22pF", "100NF", "10mR";
//   RKM code                a prefix or the unit's letter stands for the point: "4k7", "4n7", "1M5",
//                           "4m7", "2R2", "R47", "3V3"; a unit may follow a prefix letter ("4u7F");
//   NUMBER [blank] %        fractions and plain numbers only, which take no prefix: "2%", "1 %".
// Prefixes: p n u µ (or μ) m k M G, and meg as circuit simulators write it. Case tells only m (milli)
// from M (mega); every other prefix and every unit symbol is read in any case (K, U, Hz, hz, ohm,
// OHM, R, v, a, w, S). E is always an exponent: "4E7" is 4e7, not 4.7 Ω. The entries that could
// mean two things are refused, and entryHint says how to write each:
//   mega in anything but a resistance or a frequency ("1MA", "100MV", "10MF": meant as milli, or as
//   the old microfarad);
//   "mhz", whose case tells nothing (mHz or MHz);
//   an f standing alone for a capacitance ("1f", "1f5": a farad, or a simulator's femto);
//   a fraction written as a number above 1 ("2": 200 % or 2 %);
//   a decimal comma ("1,5").
std::optional<double> parseQuantity(std::string_view text, Unit unit);

// entryHint - why parseQuantity refuses `text`, in words that follow the option's name
// ("2 would be 200 %; write 2%"); nothing when the text is a value or simply not one of `unit`.
std::optional<std::string> entryHint(std::string_view text, Unit unit);

struct ValueRange {
  double min = 0;
  double max = 0;
};

// Whether a range may leave an end open.
enum class RangeEnds {
  closed,  // MIN..MAX only
  open,    // also "MIN.." (max infinite) and "..MAX" (min 0); not ".." alone
};

// parseRange - reads "MIN..MAX" (for example "10..1M"), with `open` ends also "1k.." and "..1k";
// nothing unless every given end parses and MIN <= MAX.
std::optional<ValueRange> parseRange(std::string_view text, Unit unit, RangeEnds ends = RangeEnds::closed);

// computable - `value`, read from `text`, unless it is neither 0 nor of a magnitude from
// kSmallestMagnitude to kLargestMagnitude (cli/defaults.hpp), the range in which the searches'
// arithmetic never overflows or underflows: then a UsageError naming `option`.
double computable(const std::string& option, const std::string& text, double value);

// readQuantity - parseQuantity or a UsageError naming `option`, with the entry's hint when it has one;
// the value must be computable.
double readQuantity(const std::string& option, const std::string& text, Unit unit);

// readRange - parseRange or a UsageError naming `option`; both ends as readQuantity takes them (an
// open end aside).
ValueRange readRange(const std::string& option, const std::string& text, Unit unit,
                     RangeEnds ends = RangeEnds::closed);

// readValueTexts - the entries of "LIST" (comma-, blank- or line-separated) or "@FILE" (the same, read
// from the file, where # starts a comment to the end of the line); a word without digits belongs to the
// one before it, so "4.7 kΩ, 10 kΩ" is two entries. A UsageError when the file cannot be read, is not
// UTF-8 text or holds more than kMaxValueListBytes, or when there are no entries or more than
// kMaxValueCount.
std::vector<std::string> readValueTexts(const std::string& option, const std::string& text);

// readValueList - the values of "LIST" (comma-, blank- or line-separated) or "@FILE" (the same, read
// from the file); a UsageError names the option and the first text that is not a value, or the file.
std::vector<double> readValueList(const std::string& option, const std::string& text, Unit unit);

}  // namespace compcalc
