// The board's integer program, solved with GLPK.
#pragma once

#include "compcalc/bom/model.hpp"

namespace compcalc {

// The board choice of lowest cost: fewest distinct resistor values outside the preferred ones,
// then fewest such capacitor values, then fewest parts, then the smallest sum of worst-case errors.
// Every requirement needs at least one choice. Throws std::runtime_error if GLPK fails.
//
// The order is kept exactly by solving four times, each stage with the optimum of the stages
// before it fixed by a constraint. The first three objectives take integer values, so fixing them
// is exact; the error sum is optimal within GLPK's objective tolerance (a ten-millionth of it).
BomSolution solveBom(const BomModel& model);

}  // namespace compcalc
