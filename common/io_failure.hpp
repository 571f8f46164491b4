// The pending I/O failure: channel operations record a failure here instead of returning it.
#pragma once

#include <cstdint>

#include "failure_numbers.hpp"
#include "stop_request.hpp"

namespace rc {

// 0 while nothing is pending; otherwise the failure number of the first failed operation since
// the last takeIoError. While it is non-zero, reads and writes do nothing.
extern std::int16_t pendingIoError;

// The slow path of checkIo: a stop request is honoured first, then the pending failure.
[[noreturn]] void stopAtCheckpoint();

// The automatic I/O failure stop, and the checkpoint where a stop request takes effect: ends the
// run as a pending stop request asks, or with the pending failure, if there is one.
inline void checkIo() {
  if ((pendingIoError != 0) | stopRequested()) [[unlikely]]
    stopAtCheckpoint();
}

// The automatic I/O failure stop without the checkpoint: for the point between a result's console
// line and its report line, where a stop request waits for the report line, so that the report
// holds every result line the console shows.
inline void checkIoFailure() {
  if (pendingIoError != 0) [[unlikely]]
    stopAtCheckpoint();
}

// Returns the pending failure number and clears it.
std::int16_t takeIoError();

// Maps an operating-system error number onto the failure number that the run reports.
std::int16_t failureNumberForErrno(int errorNumber);

// Records `failureNumber` unless a failure is already pending (the first one is what gets reported).
inline void recordIoFailure(std::int16_t failureNumber) {
  if (pendingIoError == 0) pendingIoError = failureNumber;
}

}  // namespace rc
