#include "search_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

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

double worstOf(const Extremes& extremes, double target) {
  return std::max(target - extremes.min, extremes.max - target) / target;
}

bool tellable(const Extremes& extremes, double target) {
  return target - extremes.min < target;
}

void countParts(const std::vector<std::vector<double>>& networkParts, const std::vector<double>& prefer,
                Reference& reference) {
  std::set<double> distinct;
  for (const std::vector<double>& parts : networkParts) {
    reference.partCount += static_cast<int>(parts.size());
    distinct.insert(parts.begin(), parts.end());
  }
  for (const double value : distinct) {
    reference.outsidePreferred += std::none_of(prefer.begin(), prefer.end(), [&](double p) {
      return std::fabs(p - value) <= 1e-9 * std::max(p, value);
    });
  }
}

void countParts(const NetworkList& list, const std::vector<const Network*>& networks,
                const std::vector<double>& prefer, Reference& reference) {
  std::vector<std::vector<double>> parts;
  for (const Network* network : networks) parts.push_back(networkParts(list, *network));
  countParts(parts, prefer, reference);
}

std::vector<Reference> ranked(std::vector<Reference> all, std::size_t top) {
  const auto key = [](const Reference& r) {
    return std::tie(r.worstError, r.nominalError, r.partCount, r.outsidePreferred, r.values);
  };
  std::sort(all.begin(), all.end(), [&](const Reference& a, const Reference& b) { return key(a) < key(b); });
  if (top > 0 && all.size() > top) all.resize(top);
  return all;
}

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
