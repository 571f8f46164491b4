#include "arithmetic.hpp"

#include <fpu_control.h>

namespace rc {

void establishArithmeticSettings() {
  std::feclearexcept(FE_ALL_EXCEPT);
  // x87 control word: all exceptions masked except invalid (IM), zero divide (ZM) and overflow (OM).
  fpu_control_t control = _FPU_EXTENDED | _FPU_RC_NEAREST | _FPU_MASK_DM | _FPU_MASK_UM | _FPU_MASK_PM;
  _FPU_SETCW(control);
  // The SSE unit gets the same three stops, so that a stray single-precision operation cannot
  // produce a value the model forbids.
  feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
}

}  // namespace rc
