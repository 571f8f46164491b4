// The entry of compcalc-solver.so: solveBom of solver.cpp behind the seam of solver_module.hpp.
#include "compcalc/bom/solver_module.hpp"

#include <exception>

#include "compcalc/bom/solver.hpp"

extern "C" bool compcalc_solve_board(const compcalc::BomModel& model, const compcalc::Deadline& deadline,
                                     compcalc::BomSolution& solution, std::string& fault) {
  try {
    solution = compcalc::solveBom(model, deadline);
    return true;
  } catch (const std::exception& error) {  // such as std::bad_alloc on a program too large
    fault = error.what();
    return false;
  }
}

// The entry has the type compcalc expects.
static_assert(std::is_same_v<decltype(&compcalc_solve_board), compcalc::SolverEntry>);
