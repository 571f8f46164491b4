// Parts sets and checks shared by the search tests.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "compcalc/model/parts_set.hpp"
#include "compcalc/search/result.hpp"

namespace compcalc::testing {

// ownParts - a parts set of exactly these values.
PartsSet ownParts(ComponentKind kind, std::vector<double> values, int maxParts, double tolerance);

// randomStock - `count` distinct values drawn log-uniformly from [low, high], rounded to three digits
// as stock values are.
std::vector<double> randomStock(std::mt19937_64& random, std::size_t count, double low, double high);

// rankedBruteForce - the passing results sorted by the ranking key, the first `top` (all when 0).
std::vector<Result> rankedBruteForce(std::vector<Result> all, std::size_t top);

// expectSameResults - the same results in the same order: networks, keys and every quantity.
void expectSameResults(const std::vector<Result>& actual, const std::vector<Result>& expected,
                       const std::string& what);

}  // namespace compcalc::testing
