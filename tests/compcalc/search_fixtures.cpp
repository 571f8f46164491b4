/*
 * Makes parts sets and stock values for the search tests, works out ranking figures without the
 * search's own ranking, and compares results with them. A Reference gets its part figures from
 * countParts, a list of them goes through ranked, which applies the acceptance window and then
 * sorts, and expectSameResults holds the search's answer against that list. countParts adds to
 * what the Reference already holds, so the counts must start from zero.
 */
#include "search_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <tuple>

#include "compcalc/model/series_tables.hpp"

namespace compcalc::testing {

PartsSet ownParts(ComponentKind kind, std::vector<double> values, int maxParts, double tolerance) {
  PartsSet set;
  set.kind = kind;
  std::sort(values.begin(), values.end());
  set.values = std::move(values);
  set.maxParts = maxParts;
  set.tolerance = tolerance;
  set.origin = "own values";
  return set;
}

// Draws in the logarithm so that each decade gets its share, then rounds: 4732.6 has the scale 10
// and becomes 4730. The set drops repeats and sorts. The range must hold at least `count`
// three-digit values or the loop does not end, and `low` must be above zero.
std::vector<double> randomStock(std::mt19937_64& random, std::size_t count, double low, double high) {
  std::uniform_real_distribution<double> exponent(std::log10(low), std::log10(high));
  std::set<double> values;
  while (values.size() < count) {
    const double value = std::pow(10.0, exponent(random));
    const double scale = std::pow(10.0, std::floor(std::log10(value)) - 2);
    values.insert(std::round(value / scale) * scale);
  }
  return {values.begin(), values.end()};
}

double worstOf(const Extremes& extremes, double target) {
  return std::max(target - extremes.min, extremes.max - target) / target;
}

// With a target of 1, a lower extreme of 1e-17 vanishes in the subtraction, 1 − 1e-17 = 1, and
// gives false, as do zero and negative extremes.
bool tellable(const Extremes& extremes, double target) {
  return target - extremes.min < target;
}

namespace {

// The first of E3, E6, E12, E24, E48, E96, E192 (0 to 6) whose decade holds the value's three
// digits, 7 for none.
int seriesRankOf(double value) {
  static const std::vector<std::vector<int>> kSeries = [] {
    std::vector<std::vector<int>> series;
    for (const char* name : {"E3", "E6", "E12", "E24", "E48", "E96", "E192"})
      series.push_back(*seriesMantissas(name));
    return series;
  }();
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.2e", value);  // "4.70e+03"
  const double text = std::strtod(digits, nullptr);
  // The value has more than three digits when its text does not read back: 4712 prints as
  // 4.71e+03, which is 4710, so no series holds it.
  if (std::fabs(text - value) > 1e-9 * value) return 7;
  const int hundredths = (digits[0] - '0') * 100 + (digits[2] - '0') * 10 + (digits[3] - '0');
  // Coarsest series first, so a value that several series share gets the lowest rank: 4700 gives
  // 470, found in E3, rank 0.
  for (std::size_t i = 0; i < kSeries.size(); ++i) {
    if (std::find(kSeries[i].begin(), kSeries[i].end(), hundredths) != kSeries[i].end())
      return static_cast<int>(i);
  }
  return 7;
}

}  // namespace

// Repeats count as parts but once as a value: networks of {1k, 1k} and {1k, 10k} have 4 parts and
// 2 distinct values. Distinctness is exact, while `prefer` matches within 1e-9. The final sort
// covers ranks from earlier calls too, so the rarest of both kinds stays first.
void countParts(const std::vector<std::vector<double>>& networkParts, const std::vector<double>& prefer,
                Reference& reference) {
  std::set<double> distinct;
  for (const std::vector<double>& parts : networkParts) {
    reference.partCount += static_cast<int>(parts.size());
    distinct.insert(parts.begin(), parts.end());
  }
  reference.distinctValues += static_cast<int>(distinct.size());
  for (const double value : distinct) {
    reference.outsidePreferred += std::none_of(prefer.begin(), prefer.end(), [&](double p) {
      return std::fabs(p - value) <= 1e-9 * std::max(p, value);
    });
    reference.seriesRanks.push_back(seriesRankOf(value));
  }
  std::sort(reference.seriesRanks.begin(), reference.seriesRanks.end(), std::greater<>());
}

void countParts(const NetworkList& list, const std::vector<const Network*>& networks,
                const std::vector<double>& prefer, Reference& reference) {
  std::vector<std::vector<double>> parts;
  for (const Network* network : networks) parts.push_back(networkParts(list, *network));
  countParts(parts, prefer, reference);
}

std::vector<Reference> ranked(std::vector<Reference> all, std::size_t top, RankOrder order,
                              std::optional<double> windowTolerance) {
  if (windowTolerance && !all.empty()) {
    double best = all.front().worstError;
    for (const Reference& r : all) best = std::min(best, r.worstError);
    // With a best error of 0.5 % and a tolerance of 1 %, errors up to 1.5 % stay; the factor keeps
    // one that sits on the edge despite rounding. The negated comparison below also drops a NaN.
    const double accepted = (best + *windowTolerance) * (1 + 1e-12);
    // The window opens only within 10 % of the target beyond its margins.
    const bool nearTarget = best <= 0.10 + *windowTolerance;
    std::erase_if(all, [&](const Reference& r) { return !nearTarget || !(r.worstError <= accepted); });
  }
  // The order only moves the first three members; the rest settle ties, with the values last. The
  // sort is not stable, so references equal in the whole key may come out in either order.
  const auto key = [](const Reference& r, double first, double second, double third) {
    return std::tuple(first, second, third, r.outsidePreferred, r.seriesRanks,
                      std::floor(r.impedanceDistance / 1e-6 + 0.5), r.values);
  };
  const auto keyOf = [&](const Reference& r) {
    // 0.001 percentage points, the boundaries a millionth of a step below the half steps.
    const double error = std::floor(r.worstError / 1e-5 + 0.5 - 1e-6);
    return order == RankOrder::simple ? key(r, r.partCount, r.distinctValues, error)
                                      : key(r, error, r.partCount, r.distinctValues);
  };
  std::sort(all.begin(), all.end(),
            [&](const Reference& a, const Reference& b) { return keyOf(a) < keyOf(b); });
  if (top > 0 && all.size() > top) all.resize(top);
  return all;
}

// An ASSERT here leaves this function only, not the calling test, and guards the indexing that
// follows. Values, errors and counts must agree exactly, while quantities may differ by the few
// units in the last place that EXPECT_DOUBLE_EQ allows.
void expectSameResults(const std::vector<Result>& actual, const std::vector<Reference>& expected,
                       const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    const Result& result = actual[i];
    const Reference& reference = expected[i];
    ASSERT_EQ(result.networks.size(), reference.texts.size()) << what;
    for (std::size_t n = 0; n < result.networks.size(); ++n) {
      EXPECT_EQ(result.networks[n].text, reference.texts[n]) << what << ", result " << i;
      EXPECT_EQ(result.networks[n].value, reference.values[n]) << what << ", result " << i;
    }
    EXPECT_EQ(result.worstError, reference.worstError) << what << ", result " << i;
    EXPECT_EQ(result.nominalError, reference.nominalError) << what << ", result " << i;
    EXPECT_EQ(static_cast<int>(result.resistorValues.size() + result.capacitorValues.size()),
              reference.distinctValues)
        << what << ", result " << i;
    EXPECT_EQ(result.partCount, reference.partCount) << what << ", result " << i;
    EXPECT_EQ(result.outsidePreferred, reference.outsidePreferred) << what << ", result " << i;
    ASSERT_EQ(result.quantities.size(), reference.quantities.size()) << what;
    for (std::size_t q = 0; q < result.quantities.size(); ++q) {
      EXPECT_DOUBLE_EQ(result.quantities[q], reference.quantities[q])
          << what << ", result " << i << ", " << result.layout->quantities[q].name;
    }
  }
}

void expectTexts(const std::vector<Result>& actual, const std::vector<std::string>& expected,
                 const std::string& what) {
  std::vector<std::string> texts;
  for (const Result& result : actual) {
    std::string text;
    for (const PlacedNetwork& network : result.networks) text += (text.empty() ? "" : "/") + network.text;
    texts.push_back(text);
  }
  EXPECT_EQ(texts, expected) << what;
}

}  // namespace compcalc::testing
