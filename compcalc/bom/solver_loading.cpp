// solveBom for the compcalc executable: GLPK's code is in compcalc-solver.so, loaded at the first
// board (see solver_module.hpp and cli/module_loading.hpp).
#include "compcalc/bom/solver.hpp"
#include "compcalc/bom/solver_module.hpp"
#include "compcalc/cli/internal_error.hpp"
#include "compcalc/cli/module_loading.hpp"

namespace compcalc {
namespace {

// Loaded once; a failed load throws, and the next board tries again.
SolverEntry solver() {
  static const auto solve =
      reinterpret_cast<SolverEntry>(loadModuleEntry(kSolverModuleName, kSolverEntryName, "the board solver"));
  return solve;
}

}  // namespace

void requireBomSolver() {
  solver();
}

BomSolution solveBom(const BomModel& model, const Deadline& deadline) {
  const SolverEntry solve = solver();
  BomSolution solution;
  std::string fault;
  if (!solve(model, deadline, solution, fault)) throw InternalError(fault);
  return solution;
}

}  // namespace compcalc
