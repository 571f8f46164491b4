#include "search_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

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

std::vector<Result> rankedBruteForce(std::vector<Result> all, std::size_t top) {
  std::stable_sort(all.begin(), all.end(), rankBefore);
  if (top > 0 && all.size() > top) all.resize(top);
  return all;
}

void expectSameResults(const std::vector<Result>& actual, const std::vector<Result>& expected,
                       const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    ASSERT_EQ(actual[i].networks.size(), expected[i].networks.size()) << what;
    for (std::size_t n = 0; n < actual[i].networks.size(); ++n) {
      EXPECT_EQ(actual[i].networks[n].text, expected[i].networks[n].text) << what << ", result " << i;
    }
    EXPECT_EQ(actual[i].worstError, expected[i].worstError) << what << ", result " << i;
    EXPECT_EQ(actual[i].quantities, expected[i].quantities) << what << ", result " << i;
    EXPECT_EQ(actual[i].partCount, expected[i].partCount) << what << ", result " << i;
    EXPECT_EQ(actual[i].outsidePreferred, expected[i].outsidePreferred) << what << ", result " << i;
  }
}

}  // namespace compcalc::testing
