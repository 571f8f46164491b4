// The arithmetic model shared by all three calculators: every real expression is evaluated in the
// 80-bit extended format and rounded to a single only where it is stored.
#pragma once

#include <cfloat>
#include <cstdint>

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

// The arithmetic environment of both units, kept here rather than through <cfenv>, whose functions
// live in the maths library, which the calculators then would load at start for nothing else.
// The x87 part is the 28-byte image that fnstenv stores.
struct X87Environment {
  std::uint16_t control, unused1;
  std::uint16_t status, unused2;  // exception flags in bits 0 to 5, the register stack top above
  std::uint16_t tags, unused3;
  std::uint32_t instructionOffset;
  std::uint16_t instructionSelector, opcode;
  std::uint32_t operandOffset;
  std::uint16_t operandSelector, unused4;
};
static_assert(sizeof(X87Environment) == 28, "the image that fnstenv stores");

struct ArithmeticEnvironment {
  X87Environment x87;
  std::uint32_t sse;  // the SSE control and status register
};

inline constexpr std::uint16_t kX87Flags = 0x003F;
inline constexpr std::uint32_t kSseFlags = 0x003F;
inline constexpr std::uint32_t kSseMasks =
    0x1F80;  // invalid, denormal, zero divide, overflow, underflow, inexact

// Saves the environment, then masks every floating-point stop and clears the flags of both units.
inline ArithmeticEnvironment holdArithmeticStops() {
  ArithmeticEnvironment saved;
  asm volatile("fnstenv %0\n\tfnclex" : "=m"(saved.x87) : : "memory");  // fnstenv masks every x87 stop
  asm volatile("stmxcsr %0" : "=m"(saved.sse) : : "memory");
  const std::uint32_t held = (saved.sse | kSseMasks) & ~kSseFlags;
  asm volatile("ldmxcsr %0" : : "m"(held) : "memory");
  return saved;
}

// Restores the control settings and the flags that holdArithmeticStops saved: what the held
// operations raised is gone. The tag word and the stack top stay as they are now, since they
// describe registers that may hold live values.
inline void restoreArithmeticEnvironment(const ArithmeticEnvironment& saved) {
  X87Environment current;
  asm volatile("fnstenv %0" : "=m"(current) : : "memory");
  current.control = saved.x87.control;
  current.status = static_cast<std::uint16_t>((current.status & ~kX87Flags) | (saved.x87.status & kX87Flags));
  asm volatile("fldenv %0" : : "m"(current) : "memory");
  asm volatile("ldmxcsr %0" : : "m"(saved.sse) : "memory");
}

// Runs `compute` with every floating-point stop masked, then restores the settings; for number
// entry, where an overflow is an invalid entry and not a failure of the run.
template <typename Compute>
auto withoutArithmeticStops(Compute compute) {
  const ArithmeticEnvironment saved = holdArithmeticStops();
  auto result = compute();
  restoreArithmeticEnvironment(saved);
  return result;
}

}  // namespace rc
