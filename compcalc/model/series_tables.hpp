// The preferred-number series of IEC 60063 and the decade-spanning value lists built from them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace compcalc {

// seriesMantissas - the values of one decade in hundredths (100 = 1.00, ..., 976 = 9.76) for
// "E3".."E192"; nothing for an unknown name. E24 and below come from the published table (the
// formula would give 2.6 for 2.7, for example); E48..E192 are 10^(i/N) rounded to three digits,
// with the published 920 in place of 919 in E192.
std::optional<std::vector<int>> seriesMantissas(const std::string& name);

// seriesValues - every value of the series from `min` to `max` inclusive, ascending. Each value is
// the mantissa scaled by an exact power of ten (multiplied up, divided down), so "4k7" and the
// series' 4.7 kΩ are the same double.
std::vector<double> seriesValues(const std::vector<int>& mantissas, double min, double max);

}  // namespace compcalc
