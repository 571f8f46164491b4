// Numbers for people: SI prefixes with units, percentages, RKM part codes; and for scripts: the
// shortest text that reads back as the same double.
#pragma once

#include <string>

#include "compcalc/model/quantity.hpp"

namespace compcalc {

// formatSi - four significant digits, trailing zeros dropped, a prefix from p to G: "4.7 kΩ",
// "3.301 V", "125 mW"; beyond that range the mantissa in plain decimals ("0.001 pF", "2500 GΩ"),
// exact for every finite double; fractions as percentages; 0 as "0 V", inf and nan as themselves.
std::string formatSi(double value, Unit unit);

// formatPercent - a fraction as a percentage with three decimals: "+0.030 %" (signed) or "1.250 %".
std::string formatPercent(double fraction, bool withSign);

// formatNumber - the shortest decimal text that reads back as exactly `value` ("4700", "3.3e-08").
std::string formatNumber(double value);

// rkmCode - the part code of a resistor or capacitor value: 4k7, 470R, 2R2, 1M, 100n, 4u7, 22p.
// Up to four significant digits; a value the code cannot hold exactly is rounded to them.
std::string rkmCode(double value, Unit unit);

}  // namespace compcalc
