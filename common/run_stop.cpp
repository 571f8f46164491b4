#include "run_stop.hpp"

#include <ucontext.h>
#include <unistd.h>

#include <string_view>

#include "arithmetic.hpp"
#include "text_channel.hpp"

extern "C" const char __executable_start[];

namespace rc {

volatile std::sig_atomic_t breakRequested = 0;
volatile std::sig_atomic_t blockedInRead = 0;

namespace {

volatile std::sig_atomic_t stopping = 0;
ProcessEnd processEnd = ::_exit;

// Unbuffered, on the console's handle (standard output).
void writeDirectly(const char* text, int length) {
  while (length > 0) {
    const ssize_t written = ::write(consoleOut.handle, text, static_cast<std::size_t>(length));
    if (written <= 0) return;
    text += written;
    length -= static_cast<int>(written);
  }
}

// The stop sequence shared by halt, the failure stop and the break request. It uses only
// write and _exit, so the signal handlers can run it too.
[[noreturn]] void runStopSequence(int exitStatus, int failureNumber, std::uintptr_t codeAddress) {
  if (stopping != 0) ::_exit(exitStatus);
  stopping = 1;
  // Step 1: the console, whose buffered text comes out ahead of any failure report.
  consoleIn.mode = ChannelMode::kClosed;
  const std::int16_t consoleFailure = flushForStop(consoleOut);
  consoleOut.mode = ChannelMode::kClosed;
  // Step 2: report files still open keep every line written to them before the stop.
  for (TextChannel* report : openReports)
    if (report != nullptr) flushForStop(*report);
  // A complete run whose last console text could not be written has not succeeded.
  if (exitStatus == 0 && consoleFailure != 0) exitStatus = failureNumber = consoleFailure;
  if (failureNumber != 0) {
    char report[kFailureReportBytes];
    writeDirectly(report, formatFailureReport(failureNumber, failurePosition(codeAddress), report));
  }
  stopping = 0;
  processEnd(exitStatus);
  ::_exit(exitStatus);
}

int arithmeticFailureNumber(const siginfo_t& info) {
  switch (info.si_code) {
    case FPE_FLTDIV:
    case FPE_INTDIV:
      return 200;
    case FPE_FLTOVF:
      return 205;
    default:
      return 207;
  }
}

void onArithmeticStop(int, siginfo_t* info, void* context) {
  const auto* machine = static_cast<const ucontext_t*>(context);
  const auto address = static_cast<std::uintptr_t>(machine->uc_mcontext.gregs[REG_RIP]);
  const int failureNumber = arithmeticFailureNumber(*info);
  runStopSequence(failureNumber, failureNumber, address);
}

void onBreakRequest(int) {
  breakRequested = 1;
  // Waiting for input, the program holds no half-done state: stop at once.
  if (blockedInRead != 0) runStopSequence(kBreakExitStatus, 0, 0);
}

void routeSignal(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void startUp() {
  openConsole();
  establishArithmeticSettings();

  struct sigaction arithmetic {};
  arithmetic.sa_sigaction = onArithmeticStop;
  arithmetic.sa_flags = SA_SIGINFO;
  sigemptyset(&arithmetic.sa_mask);
  sigaction(SIGFPE, &arithmetic, nullptr);

  // A shell that starts the program in the background ignores SIGINT for it; leave it so.
  struct sigaction previous {};
  sigaction(SIGINT, nullptr, &previous);
  if (previous.sa_handler != SIG_IGN) routeSignal(SIGINT, onBreakRequest);  // no SA_RESTART: reads wake up

  routeSignal(SIGPIPE, SIG_IGN);
  routeSignal(SIGXFSZ, SIG_IGN);
}

[[gnu::noinline]] void halt(int exitStatus) {
  runStopSequence(exitStatus, 0, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
}

[[gnu::noinline]] void failureStop(int failureNumber) {
  runStopSequence(failureNumber, failureNumber,
                  reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
}

void failureStopAt(int failureNumber, std::uintptr_t codeAddress) {
  runStopSequence(failureNumber, failureNumber, codeAddress);
}

void replaceProcessEnd(ProcessEnd end) {
  processEnd = end;
}

std::uint32_t failurePosition(std::uintptr_t codeAddress) {
  return static_cast<std::uint32_t>(codeAddress - reinterpret_cast<std::uintptr_t>(__executable_start));
}

int formatFailureReport(int failureNumber, std::uint32_t position, char* text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr char kPrefix[] = "Runtime error ";
  int length = 0;
  for (char c : std::string_view(kPrefix)) text[length++] = c;
  text[length++] = static_cast<char>('0' + failureNumber / 100 % 10);
  text[length++] = static_cast<char>('0' + failureNumber / 10 % 10);
  text[length++] = static_cast<char>('0' + failureNumber % 10);
  for (char c : std::string_view(" at ")) text[length++] = c;
  for (int shift = 28; shift >= 0; shift -= 4) {
    text[length++] = kHex[(position >> shift) & 0xF];
    if (shift == 16) text[length++] = ':';
  }
  text[length++] = '.';
  text[length++] = '\r';
  text[length++] = '\n';
  return length;
}

}  // namespace rc
