/*
 * Turns a compact problem description into the request the solve search takes, and runs that
 * search with an hour to spare. Formulas and bounds are parsed into one shared set of expressions,
 * whose numbering of the quantities ties the rest of the request together.
 */
#include "solve_fixtures.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "compcalc/model/network.hpp"
#include "compcalc/model/series_tables.hpp"

namespace compcalc::solve::testing {

PartsSet seriesParts(ComponentKind kind, const char* series, double min, double max, int parts,
                     double tolerance) {
  PartsSet set;
  set.kind = kind;
  // The name must be one seriesMantissas knows, as its result is dereferenced unchecked.
  set.values = seriesValues(*seriesMantissas(series), min, max);
  set.maxParts = parts;
  set.tolerance = tolerance;
  set.series = series;
  set.range = ValueRange{min, max};
  return set;
}

SolveRequest makeRequest(const Problem& problem) {
  SolveRequest request;
  // Formulas go in before bounds because names are numbered as they first appear: with G = 1 +
  // R2/R1 and the bound R1 + R2, R2 stays quantity 0.
  addFormulas(request.expressions, problem.formulas);
  for (const auto& [text, atMost, limit] : problem.bounds) {
    request.bounds.push_back(
        Bound{text, addExpression(request.expressions, text, "bound", 0), atMost, limit});
  }
  EXPECT_EQ(request.expressions.quantityNames.size(), problem.quantities.size());
  for (std::size_t q = 0; q < problem.quantities.size(); ++q) {
    const auto& [name, source] = problem.quantities[q];
    // A problem listing its quantities in another order fails here, since values are matched by
    // position.
    EXPECT_EQ(request.expressions.quantityNames[q], name);
    Quantity quantity;
    quantity.name = name;
    if (const auto* parts = std::get_if<PartsSet>(&source)) {
      quantity.variable = true;
      quantity.parts = *parts;
      quantity.networks = std::make_shared<const NetworkList>(buildNetworks(*parts));
    } else {
      const ValueRange range = std::get<ValueRange>(source);
      quantity.min = range.min;
      quantity.max = range.max;
      // A constant's nominal is the middle of its range: 4.95 to 5.05 gives 5.
      quantity.nominal = (range.min + range.max) / 2;
    }
    request.quantities.push_back(std::move(quantity));
  }
  for (const auto& [name, value, accuracy] : problem.targets) {
    request.targets.push_back(Target{request.expressions.formulaIndex(name), value, accuracy});
  }
  request.prefer.values = problem.prefer;
  return request;
}

SolveOutcome searchToTheEnd(const SolveRequest& request, std::size_t top) {
  return searchSolve(request, top, Deadline::after(std::chrono::hours(1)));
}

}  // namespace compcalc::solve::testing
