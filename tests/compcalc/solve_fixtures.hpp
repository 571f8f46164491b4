// Requests of compcalc solve built directly, for the search tests.
#pragma once

#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "compcalc/model/parts_set.hpp"
#include "compcalc/solve/search.hpp"

namespace compcalc::solve::testing {

// seriesParts - the values of `series` from `min` to `max`, up to `parts` per network.
PartsSet seriesParts(ComponentKind kind, const char* series, double min, double max, int parts,
                     double tolerance);

// A request: the formulas, then per quantity name (in order of first use) a parts set or a
// constant range, the targets and the bounds.
struct Problem {
  std::string formulas;
  std::vector<std::pair<std::string, std::variant<PartsSet, ValueRange>>> quantities;
  std::vector<std::tuple<std::string, double, double>> targets;  // formula, value, accuracy
  std::vector<std::tuple<std::string, bool, double>> bounds;     // expression, at most, limit
  std::vector<double> prefer;
};

// makeRequest - the search's request of a problem, its networks built.
SolveRequest makeRequest(const Problem& problem);

// searchToTheEnd - searchSolve with a deadline no test reaches.
SolveOutcome searchToTheEnd(const SolveRequest& request, std::size_t top);

}  // namespace compcalc::solve::testing
