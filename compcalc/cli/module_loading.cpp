/*
 * Finds a shared module from the running executable's own path, so the working directory plays no
 * part, and returns the address of one symbol in it. The first candidate that loads decides: a
 * failed load only adds its reason and lets the loop go on, but a loaded module without the entry
 * throws at once.
 */
#include "compcalc/cli/module_loading.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "compcalc/cli/internal_error.hpp"

#ifndef COMPCALC_MODULE_FOLDER
#error "COMPCALC_MODULE_FOLDER: the modules' folder relative to the executable's, from CMake"
#endif

namespace compcalc {

void* loadModuleEntry(const char* moduleName, const char* entryName, const char* what) {
  std::error_code failure;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", failure);
  if (failure)
    throw InternalError(std::string(what) + " cannot be found: /proc/self/exe: " + failure.message());
  const std::filesystem::path folder = executable.parent_path();
  std::string reasons;
  for (const std::filesystem::path& candidate :
       {folder / moduleName, (folder / COMPCALC_MODULE_FOLDER / moduleName).lexically_normal()}) {
    // Never closed: the entry is used until the process ends. RTLD_NOW finds a missing symbol here
    // rather than in the middle of a run.
    void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      // dlerror describes the latest failure, so it is read before the next dlopen; two failures
      // read "first; second".
      reasons += std::string(reasons.empty() ? "" : "; ") + dlerror();
      continue;
    }
    void* entry = dlsym(module, entryName);
    if (!entry) throw InternalError(std::string(what) + " " + candidate.string() + " has no " + entryName);
    return entry;
  }
  throw InternalError(std::string(what) + " cannot be loaded: " + reasons);
}

}  // namespace compcalc
