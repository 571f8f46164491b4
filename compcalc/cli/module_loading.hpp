// compcalc's modules (compcalc-solver.so, compcalc-serve.so) hold the code that alone needs a
// heavy library, so that only the subcommand using it pays for its loading.
#pragma once

namespace compcalc {

// loadModuleEntry - the address of `entryName` in the module `moduleName`, loaded for good. The
// module is looked for beside the executable (the build tree), then in compcalc's private library
// folder (the installed tree, wherever its prefix); throws InternalError naming `what` ("the board
// solver") with every reason when neither loads or the entry is missing.
void* loadModuleEntry(const char* moduleName, const char* entryName, const char* what);

}  // namespace compcalc
