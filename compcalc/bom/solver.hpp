// The board's integer program, solved with GLPK. solver.cpp holds the solve, built into the module
// compcalc-solver.so and into the tests; the compcalc executable's solveBom loads that module at the
// first board (solver_loading.cpp), and one that cannot be loaded is an InternalError.
#pragma once

#include "compcalc/bom/model.hpp"
#include "compcalc/model/deadline.hpp"

namespace compcalc {

// The board choice of lowest cost: fewest distinct resistor values outside the preferred ones,
// then fewest such capacitor values, then fewest parts, then the smallest sum of worst-case errors.
// Every requirement needs at least one choice.
//
// The order is kept exactly by solving four times, each stage with the optimum of the stages
// before it fixed by a constraint. The first three objectives take integer values, so fixing them
// is exact; the error sum is optimal within GLPK's objective tolerance (a ten-millionth of it).
//
// When `deadline` passes first, or GLPK fails at a stage (`failed`), the result is the best choice
// found by then, not proven: at worst the first candidate of each requirement that the program kept.
BomSolution solveBom(const BomModel& model, const Deadline& deadline);

// requireBomSolver - makes sure solveBom can run (the executable loads its module), so that every
// board fails alike without it, not only those the value-set search hands over; throws
// InternalError.
void requireBomSolver();

}  // namespace compcalc
