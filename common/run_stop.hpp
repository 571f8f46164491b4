// Start-up and the two ways a run ends: halt (an exit status, no report) and the failure stop
// (the one-line failure report, exit status equal to the failure number).
#pragma once

#include <csignal>
#include <cstdint>

namespace rc {

inline constexpr int kBreakExitStatus = 255;
inline constexpr int kHeapFailure = 203;

// Opens the console, establishes the arithmetic settings and routes the break request (SIGINT),
// the arithmetic stops (SIGFPE) and the signals of a closed pipe or a file size limit (ignored,
// so that the write reports its error) to the stop sequence.
void startUp();

[[noreturn]] void halt(int exitStatus);
// The failure position is the calling code.
[[noreturn]] void failureStop(int failureNumber);
[[noreturn]] void failureStopAt(int failureNumber, std::uintptr_t codeAddress);

// Set by SIGINT; the run stops with exit status 255 at the next line end, read or write.
extern volatile std::sig_atomic_t breakRequested;
// Set while the program waits in a read, where SIGINT can stop the run at once.
extern volatile std::sig_atomic_t blockedInRead;

inline void honourBreakRequest() {
  if (breakRequested != 0) [[unlikely]]
    halt(kBreakExitStatus);
}

// For a harness that runs whole programs in one process (the fuzzer): `end` takes the place of
// ending the process. It must not return; it jumps back into the harness.
using ProcessEnd = void (*)(int exitStatus);
void replaceProcessEnd(ProcessEnd end);

// "Runtime error NNN at XXXX:XXXX." and CR LF, into `text`; returns its length.
inline constexpr int kFailureReportBytes = 33;
int formatFailureReport(int failureNumber, std::uint32_t position, char* text);

// The failure position of a code address: its offset in this program's image, the same in every run.
std::uint32_t failurePosition(std::uintptr_t codeAddress);

}  // namespace rc
