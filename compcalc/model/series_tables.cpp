#include "compcalc/model/series_tables.hpp"

#include <cassert>
#include <cmath>

namespace compcalc {

namespace {

const std::vector<int> kE24 = {100, 110, 120, 130, 150, 160, 180, 200, 220, 240, 270, 300,
                               330, 360, 390, 430, 470, 510, 560, 620, 680, 750, 820, 910};

std::vector<int> everyNth(const std::vector<int>& values, std::size_t step) {
  std::vector<int> taken;
  for (std::size_t i = 0; i < values.size(); i += step) taken.push_back(values[i]);
  return taken;
}

std::vector<int> formulaSeries(int count) {
  std::vector<int> values;
  for (int i = 0; i < count; ++i) {
    values.push_back(static_cast<int>(std::lround(100.0 * std::pow(10.0, static_cast<double>(i) / count))));
  }
  return values;
}

// 10^k exactly, for |k| <= 22 where every power of ten is a double (5^22 < 2^53).
double exactPowerOfTen(int k) {
  assert(k >= 0 && k <= 22);
  double power = 1;
  for (int i = 0; i < k; ++i) power *= 10;
  return power;
}

}  // namespace

std::optional<std::vector<int>> seriesMantissas(const std::string& name) {
  if (name == "E24") return kE24;
  if (name == "E12") return everyNth(kE24, 2);
  if (name == "E6") return everyNth(kE24, 4);
  if (name == "E3") return everyNth(kE24, 8);
  if (name == "E48" || name == "E96" || name == "E192") {
    std::vector<int> e192 = formulaSeries(192);
    for (int& value : e192) {
      if (value == 919) value = 920;
    }
    return everyNth(e192, name == "E48" ? 4 : name == "E96" ? 2 : 1);
  }
  return std::nullopt;
}

std::vector<double> seriesValues(const std::vector<int>& mantissas, double min, double max) {
  std::vector<double> values;
  if (!(min > 0) || !(max >= min)) return values;
  // Decades from the one holding min down to the one holding max; a mantissa of hundredths needs
  // decade exponent e - 2. The exact powers keep the whole list within 1e-20..1e22.
  const int first = static_cast<int>(std::floor(std::log10(min))) - 1;
  const int last = static_cast<int>(std::floor(std::log10(max))) + 1;
  for (int exponent = first; exponent <= last; ++exponent) {
    const int scale = exponent - 2;
    if (scale < -22 || scale > 22) continue;
    for (const int mantissa : mantissas) {
      const double value =
          scale >= 0 ? mantissa * exactPowerOfTen(scale) : mantissa / exactPowerOfTen(-scale);
      if (value >= min && value <= max) values.push_back(value);
    }
  }
  return values;
}

}  // namespace compcalc
