#include "run_stop.hpp"

#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <string_view>

#include "arithmetic.hpp"
#include "stop_request.hpp"
#include "text_channel.hpp"

extern "C" const char __executable_start[];

namespace rc {

namespace {

volatile std::sig_atomic_t stopping = 0;
detail::ProcessEnd processEnd = ::_exit;

constexpr int kStopSignals[] = {SIGINT, SIGHUP, SIGTERM, SIGQUIT};

bool isTermination(int signalNumber) {
  return signalNumber == SIGHUP || signalNumber == SIGTERM || signalNumber == SIGQUIT;
}

// Unbuffered, on the console's handle (standard output); a signal during the write ends it.
void writeDirectly(const char* text, int length) {
  while (length > 0) {
    const ssize_t written = ::write(consoleOut.handle, text, static_cast<std::size_t>(length));
    if (written <= 0) return;
    text += written;
    length -= static_cast<int>(written);
  }
}

// The termination requests, held back while the reports are written out: a request that came then
// would end the process by its default action with a report's last block unwritten.
sigset_t terminationRequests() {
  sigset_t requests;
  sigemptyset(&requests);
  for (const int signalNumber : kStopSignals)
    if (isTermination(signalNumber)) sigaddset(&requests, signalNumber);
  return requests;
}

// Ends the process the way the termination signal does without a handler, so that the parent
// sees the signal, as the shell's convention has it. The other termination requests stay as they
// are: held back ones are never delivered, so the first request is the one the parent sees.
[[noreturn]] void endBySignal(int signalNumber) {
  ::signal(signalNumber, SIG_DFL);
  sigset_t pending;
  sigemptyset(&pending);
  sigaddset(&pending, signalNumber);
  ::sigprocmask(SIG_UNBLOCK, &pending, nullptr);
  ::raise(signalNumber);
  ::_exit(128 + signalNumber);
}

// The stop sequence shared by halt, the failure stop and the stop requests. It uses only write,
// poll, the signal mask and the process end, so the signal handlers can run it too. A signal
// during one of its writes to a pipe or terminal makes it give up that write; the termination
// signals are held back while the reports are written out, so that those end whole.
[[noreturn]] void runStopSequence(int exitStatus, int failureNumber, std::uintptr_t codeAddress) {
  stopping = 1;
  const sigset_t heldBack = terminationRequests();
  sigset_t runMask;
  ::sigprocmask(SIG_BLOCK, &heldBack, &runMask);
  consoleIn.mode = ChannelMode::kClosed;
  // The reports first, so that what they hold never waits for a console that nobody reads.
  flushOpenReportsForStop();
  // At a termination request the console may be gone with its terminal: only the reports count.
  if (isTermination(detail::requestedStopSignal)) endBySignal(detail::requestedStopSignal);
  // A termination request held back during the reports takes over from here.
  ::sigprocmask(SIG_SETMASK, &runMask, nullptr);
  // At a break request a console that cannot take its text now (a pipe that nobody reads, a
  // terminal stopped by Ctrl-S) is not waited for, so that Ctrl-C always takes effect promptly.
  std::int16_t consoleFailure = 0;
  if (!isTermination(detail::requestedStopSignal))
    consoleFailure =
        flushForStop(consoleOut, stopRequested() ? StopWrite::kWhenReadyNow : StopWrite::kWaiting);
  consoleOut.mode = ChannelMode::kClosed;
  if (isTermination(detail::requestedStopSignal)) endBySignal(detail::requestedStopSignal);

  // A complete run whose last console text could not be written has not succeeded.
  if (exitStatus == 0 && consoleFailure != 0) exitStatus = failureNumber = consoleFailure;
  // The report follows the console text; after console text given up it would stand out of place.
  if (failureNumber != 0 && !consoleOut.cutShort) {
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
      return kDivisionByZeroFailure;
    case FPE_FLTOVF:
      return kOverflowFailure;
    default:
      return kInvalidOperationFailure;
  }
}

void onArithmeticStop(int, siginfo_t* info, void* context) {
  const auto* machine = static_cast<const ucontext_t*>(context);
  const auto address = static_cast<std::uintptr_t>(machine->uc_mcontext.gregs[REG_RIP]);
  const int failureNumber = arithmeticFailureNumber(*info);
  runStopSequence(failureNumber, failureNumber, address);
}

// Only records the request, except where the run waits at a stopping point: there it holds no
// half-done state, and the run ends at once.
void onStopRequest(int signalNumber) {
  if (signalNumber != SIGINT || detail::requestedStopSignal == 0) detail::requestedStopSignal = signalNumber;
  if (stopping == 0 && detail::waitingAtStoppingPoint != 0) honourStopRequest();
}

}  // namespace

void startUp() {
  detail::requestedStopSignal = 0;
  detail::waitingAtStoppingPoint = 0;
  openConsole();
  establishArithmeticSettings();

  struct sigaction arithmetic {};
  arithmetic.sa_sigaction = onArithmeticStop;
  arithmetic.sa_flags = SA_SIGINFO;
  sigemptyset(&arithmetic.sa_mask);
  sigaction(SIGFPE, &arithmetic, nullptr);

  // No SA_RESTART, so that a request wakes up a blocked read or write; SA_NODEFER, so that a
  // second request also reaches a stop sequence that runs inside the handler of the first.
  struct sigaction stop {};
  stop.sa_handler = onStopRequest;
  stop.sa_flags = SA_NODEFER;
  sigemptyset(&stop.sa_mask);
  for (const int signalNumber : kStopSignals) {
    // A shell that starts the program in the background ignores SIGINT for it, nohup SIGHUP;
    // leave it so.
    struct sigaction previous {};
    sigaction(signalNumber, nullptr, &previous);
    if (previous.sa_handler != SIG_IGN) sigaction(signalNumber, &stop, nullptr);
  }

  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

void honourStopRequest() {
  runStopSequence(kBreakExitStatus, 0, 0);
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

void detail::replaceProcessEnd(ProcessEnd end) {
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
