// The seam between compcalc and the module that holds the board solver (compcalc-solver.so), which
// alone links GLPK and its libraries: compcalc loads it when a board is solved, so that no other
// subcommand pays for their loading. Both are built from one tree and installed together, so the
// types cross the seam as they are.
#pragma once

#include <string>

#include "compcalc/bom/model.hpp"
#include "compcalc/model/deadline.hpp"

namespace compcalc {

// The module's file name, beside the executable in the build tree and in compcalc's private
// library folder where installed.
inline constexpr const char* kSolverModuleName = "compcalc-solver.so";

// The name of the module's entry, a SolverEntry.
inline constexpr const char* kSolverEntryName = "compcalc_solve_board";

// Solves `model` within `deadline` into `solution` as solveBom does; returns false with `fault`
// set instead of throwing, so that no exception crosses the seam (compcalc throws InternalError).
using SolverEntry = bool (*)(const BomModel& model, const Deadline& deadline, BomSolution& solution,
                             std::string& fault);

}  // namespace compcalc
