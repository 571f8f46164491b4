// A report that could not be written: standard output or the --output file, and the system's
// reason. The top level prints it as `compcalc: standard output: No space left on device` and
// exits with status 4.
#pragma once

#include <stdexcept>

namespace compcalc {

class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace compcalc
