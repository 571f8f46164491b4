#include "arithmetic.hpp"

#include <fpu_control.h>

namespace rc {

void establishArithmeticSettings() {
  // x87 control word: all exceptions masked except invalid (IM), zero divide (ZM) and overflow (OM).
  fpu_control_t control = _FPU_EXTENDED | _FPU_RC_NEAREST | _FPU_MASK_DM | _FPU_MASK_UM | _FPU_MASK_PM;
  asm volatile("fnclex" : : : "memory");
  _FPU_SETCW(control);
  // The SSE unit gets the same three stops, so that a stray single-precision operation cannot
  // produce a value the model forbids: its flags cleared, rounding to nearest, invalid (bit 7),
  // zero divide (bit 9) and overflow (bit 10) unmasked.
  constexpr std::uint32_t kSseStops = 0x0680;
  const std::uint32_t sse = kSseMasks & ~kSseStops;
  asm volatile("ldmxcsr %0" : : "m"(sse) : "memory");
}

}  // namespace rc
