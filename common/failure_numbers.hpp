// The failure numbers that the run reports of its own, beside the system's error numbers below
// 100 (io_failure.cpp maps the system's larger ones), and the exit status of a break.
#pragma once

#include <cstdint>

namespace rc {

// Reading and writing, where the system's numbers below 100 do not say it.
inline constexpr std::int16_t kMediumFullFailure = 101;     // the medium, or the user's share of it, is full
inline constexpr std::int16_t kInvalidNumberFailure = 106;  // an entry that is not a number
inline constexpr std::int16_t kWriteProtectedFailure = 150;
inline constexpr std::int16_t kNoMediumFailure = 152;  // device not ready: no usable medium

inline constexpr std::int16_t kHeapFailure = 203;  // out of memory

// The arithmetic stops (SIGFPE).
inline constexpr std::int16_t kDivisionByZeroFailure = 200;
inline constexpr std::int16_t kOverflowFailure = 205;
inline constexpr std::int16_t kInvalidOperationFailure = 207;  // such as 0/0

// Not a failure number: a run ended by the break request (SIGINT) exits with it, without a report.
inline constexpr int kBreakExitStatus = 255;

}  // namespace rc
