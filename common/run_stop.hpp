// Start-up and the ways a run ends: halt (an exit status, no report), the failure stop (the
// one-line failure report, exit status equal to the failure number), and the stop requests that
// arrive as signals (stop_request.hpp).
#pragma once

#include <cstdint>

#include "failure_numbers.hpp"

namespace rc {

// Opens the console, establishes the arithmetic settings and routes the signals: the break
// request (SIGINT) and the termination requests (SIGHUP, SIGTERM, SIGQUIT) to the stop sequence,
// unless the program was started with them ignored; the arithmetic stops (SIGFPE) to the failure
// stop; a closed pipe and a file size limit (SIGPIPE, SIGXFSZ) are ignored, so that the write
// reports its error.
void startUp();

[[noreturn]] void halt(int exitStatus);
// The failure position is the calling code.
[[noreturn]] void failureStop(int failureNumber);
[[noreturn]] void failureStopAt(int failureNumber, std::uintptr_t codeAddress);

// "Runtime error NNN at XXXX:XXXX." and CR LF, into `text`; returns its length.
inline constexpr int kFailureReportBytes = 33;
int formatFailureReport(int failureNumber, std::uint32_t position, char* text);

// The failure position of a code address: its offset in this program's image, the same in every run.
std::uint32_t failurePosition(std::uintptr_t codeAddress);

namespace detail {
// For a harness that runs whole programs in one process (the fuzzer): `end` takes the place of
// ending the process. It must not return; it jumps back into the harness.
using ProcessEnd = void (*)(int exitStatus);
void replaceProcessEnd(ProcessEnd end);
}  // namespace detail

}  // namespace rc
