// A fault of compcalc itself, not of what the user asked (GLPK failing on a board program that
// always has a point): the top-level guard reports it with status kInternalErrorStatus.
#pragma once

#include <stdexcept>

namespace compcalc {

constexpr int kInternalErrorStatus = 5;

class InternalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace compcalc
