#include "compcalc/model/parts_set.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "compcalc/cli/defaults.hpp"
#include "compcalc/model/same_value.hpp"
#include "compcalc/model/series_tables.hpp"
#include "compcalc/model/si_format.hpp"

namespace compcalc {

PartsOptions overlay(const PartsOptions& base, const PartsOptions& top) {
  PartsOptions merged = base;
  if (top.values) {
    merged.values = top.values;
    merged.series.reset();
    merged.range.reset();
  }
  if (top.series || top.range) merged.values.reset();
  if (top.series) merged.series = top.series;
  if (top.range) merged.range = top.range;
  if (top.maxParts) merged.maxParts = top.maxParts;
  if (top.tolerance) merged.tolerance = top.tolerance;
  return merged;
}

namespace {

// The largest list a network can index (its part indices are 16 bits).
constexpr std::size_t kMaxPartValues = 65535;

std::vector<double> sortedDistinct(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

}  // namespace

PartsSet resolveParts(const PartsOptions& options, ComponentKind kind, const std::string& optionPrefix) {
  const bool resistors = kind == ComponentKind::resistor;
  const Unit unit = unitOf(kind);
  PartsSet set;
  set.kind = kind;
  // readPartsOptions has checked both against the texts as given.
  set.maxParts = options.maxParts.value_or(2);
  set.tolerance = options.tolerance.value_or(resistors ? 0.01 : 0.05);
  assert(set.maxParts >= 1 && set.maxParts <= 3);
  assert(set.tolerance >= 0 && set.tolerance < 1);
  if (options.values) {
    set.values = sortedDistinct(*options.values);
    set.origin = "own values";
    if (set.values.front() <= 0) {
      throw UsageError{optionPrefix + "values",
                       "\"" + formatNumber(set.values.front()) + "\" is not positive"};
    }
  } else {
    const std::string series = options.series.value_or(resistors ? "E24" : "E6");
    const std::optional<std::vector<int>> mantissas = seriesMantissas(series);
    if (!mantissas)
      throw UsageError{optionPrefix + "series",
                       "\"" + series + "\" is not one of E3 E6 E12 E24 E48 E96 E192"};
    // An open end of the range (0 or infinite) keeps the default's end.
    const ValueRange defaults = resistors ? ValueRange{10, 1e6} : ValueRange{100e-12, 10e-6};
    ValueRange range = options.range.value_or(defaults);
    if (range.min == 0) range.min = defaults.min;
    if (std::isinf(range.max)) range.max = defaults.max;
    if (!(range.min > 0)) {
      throw UsageError{optionPrefix + "range", "\"" + formatNumber(range.min) + "\" is not positive"};
    }
    set.values = seriesValues(*mantissas, range.min, range.max);
    set.series = series;
    set.range = range;
    set.origin = series + " " + formatSi(range.min, unit) + ".." + formatSi(range.max, unit);
    if (set.values.empty()) {
      throw UsageError{optionPrefix + "range", series + " has no value from " + formatSi(range.min, unit) +
                                                   " to " + formatSi(range.max, unit)};
    }
  }
  // The inputs' bounds keep every set within the 16-bit indices: own values are at most
  // kMaxValueCount, and a series holds at most 192 mantissas at each of the 45 exact powers of
  // ten (1e-22..1e22) that seriesValues scales them by.
  static_assert(kMaxValueCount <= kMaxPartValues && 192 * 45 <= kMaxPartValues);
  assert(set.values.size() <= kMaxPartValues);
  return set;
}

std::string describeParts(const PartsSet& set) {
  const bool resistors = set.kind == ComponentKind::resistor;
  return std::string(resistors ? "resistors " : "capacitors ") + set.origin + " ±" +
         formatSi(set.tolerance * 100, Unit::number) + " %, up to " + std::to_string(set.maxParts) +
         (set.maxParts == 1 ? " part" : " parts") + " per network";
}

bool PreferredValues::contains(double value) const {
  // The first entry that can be the same value, then whether it is.
  const auto near = std::lower_bound(values.begin(), values.end(), value * (1 - kSameValueTolerance));
  return near != values.end() && sameValue(*near, value);
}

PreferredValues readPreferredValues(const std::string& text) {
  // An entry is read as a resistance first: "100n" is a capacitor only in that no resistor is
  // 100 nΩ, so either notation matches; "100nF" or "4k7Ω" say it outright.
  std::vector<double> values;
  for (const std::string& item : readValueTexts("--prefer", text)) {
    std::optional<double> value = parseQuantity(item, Unit::ohm);
    if (!value) value = parseQuantity(item, Unit::farad);
    if (!value) throw UsageError{"--prefer", "\"" + item + "\" is not a resistance or a capacitance"};
    if (!(*value > 0)) throw UsageError{"--prefer", "\"" + item + "\" is not above 0"};
    values.push_back(computable("--prefer", item, *value));
  }
  return PreferredValues{sortedDistinct(values)};
}

}  // namespace compcalc
