// The arithmetic model shared by all three calculators: every real expression is evaluated in the
// 80-bit extended format and rounded to a single only where it is stored.
#pragma once

#include <cfenv>
#include <cfloat>

namespace rc {

using Extended = long double;

static_assert(LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384,
              "the calculators need long double to be the x87 80-bit extended format");
static_assert(sizeof(float) == 4 && FLT_MANT_DIG == 24, "singles must be IEEE 754 binary32");

// Rounds an extended value to the single that is stored. An overflow stops the run right here:
// the x87 unit raises a pending exception only at its next waiting instruction, hence the wait.
inline float toSingle(Extended value) {
  float stored = static_cast<float>(value);
  asm volatile("fwait" : "+m"(stored));
  return stored;
}

// Makes the compiler evaluate `value` even where the outcome would not need it, so that an
// operation that must stop the run is never skipped.
inline Extended throughCompilerBarrier(Extended value) {
  asm volatile("" : "+t"(value));
  return value;
}

// Sets extended precision and rounding to nearest, and makes invalid operation, division by zero
// and overflow stop the run (SIGFPE, turned into a failure stop by the start-up).
void establishArithmeticSettings();

// Runs `compute` with every floating-point stop masked, then restores the settings; for number
// entry, where an overflow is an invalid entry and not a failure of the run.
template <typename Compute>
auto withoutArithmeticStops(Compute compute) {
  std::fenv_t saved;
  std::feholdexcept(&saved);
  auto result = compute();
  std::fesetenv(&saved);
  return result;
}

}  // namespace rc
