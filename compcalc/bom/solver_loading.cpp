// solveBom for the compcalc executable: GLPK's code is in compcalc-solver.so, loaded at the first
// board (see solver_module.hpp). The module is looked for beside the executable (the build tree),
// then in the private library folder COMPCALC_SOLVER_FOLDER, relative to the executable's folder
// (the installed tree, wherever its prefix).
#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "compcalc/bom/solver.hpp"
#include "compcalc/bom/solver_module.hpp"
#include "compcalc/cli/internal_error.hpp"

#ifndef COMPCALC_SOLVER_FOLDER
#error "COMPCALC_SOLVER_FOLDER: the module's folder relative to the executable's, from CMake"
#endif

namespace compcalc {
namespace {

SolverEntry loadSolver() {
  std::error_code failure;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", failure);
  if (failure) throw InternalError("the board solver cannot be found: /proc/self/exe: " + failure.message());
  const std::filesystem::path folder = executable.parent_path();
  std::string reasons;
  for (const std::filesystem::path& candidate :
       {folder / kSolverModuleName,
        (folder / COMPCALC_SOLVER_FOLDER / kSolverModuleName).lexically_normal()}) {
    // Loaded for good: the entry is kept until the process ends. RTLD_NOW finds a missing symbol
    // here rather than in the middle of a solve.
    void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      reasons += std::string(reasons.empty() ? "" : "; ") + dlerror();
      continue;
    }
    void* entry = dlsym(module, kSolverEntryName);
    if (!entry) throw InternalError("the board solver " + candidate.string() + " has no " + kSolverEntryName);
    return reinterpret_cast<SolverEntry>(entry);
  }
  throw InternalError("the board solver cannot be loaded: " + reasons);
}

// Loaded once; a failed load throws, and the next board tries again.
SolverEntry solver() {
  static const SolverEntry solve = loadSolver();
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
