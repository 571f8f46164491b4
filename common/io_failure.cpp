#include "io_failure.hpp"

#include <cerrno>

#include "run_stop.hpp"

namespace rc {

std::int16_t pendingIoError = 0;

std::int16_t takeIoError() {
  const std::int16_t taken = pendingIoError;
  pendingIoError = 0;
  return taken;
}

// Operating-system errors that a run can meet, and the failure number each one is reported as.
// Numbers below 100 are the system's own error numbers, so that a report can be looked up in
// errno(3); what does not fit below 100, or has a meaning of its own in the failure table, is
// mapped here:
//   ENOSPC, EDQUOT           101  the medium (or the user's share of it) is full
//   EROFS                    150  write-protected medium
//   ENOMEDIUM, EMEDIUMTYPE   152  device not ready: no usable medium in the drive
//   any other number >= 100    5  EIO, a failure of the device or of the connection behind it
// EROFS is below 100 but is the device-level "write-protected" case, so it gets 150.
std::int16_t failureNumberForErrno(int errorNumber) {
  switch (errorNumber) {
    case ENOSPC:
    case EDQUOT:
      return kMediumFullFailure;
    case EROFS:
      return kWriteProtectedFailure;
    case ENOMEDIUM:
    case EMEDIUMTYPE:
      return kNoMediumFailure;
    default:
      break;
  }
  if (errorNumber > 0 && errorNumber < 100) return static_cast<std::int16_t>(errorNumber);
  return EIO;
}

// Out of line, so that the return address names the place of the checkIo that stopped the run.
[[gnu::noinline]] void stopAtCheckpoint() {
  if (stopRequested()) honourStopRequest();
  failureStopAt(pendingIoError, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
}

}  // namespace rc
