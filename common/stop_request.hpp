// Requests to stop that reach a run from outside its own flow, as signals: the break request
// (SIGINT, Ctrl-C) and the termination requests (SIGHUP, SIGTERM, SIGQUIT). The signal handlers
// only record them; the run honours them at its next checkpoint (checkIo), or at once while it
// waits in a call that holds no half-done state (stoppableWait).
#pragma once

#include <csignal>

namespace rc {

namespace detail {
// The signal of the request to honour: 0 for none, SIGINT, or a termination signal, which
// takes precedence over a break request once it has arrived.
extern volatile std::sig_atomic_t requestedStopSignal;
// Set while the run waits in a stoppableWait.
extern volatile std::sig_atomic_t waitingAtStoppingPoint;
}  // namespace detail

inline bool stopRequested() {
  return detail::requestedStopSignal != 0;
}

// Ends the run as the recorded request asks; defined by the stop sequence.
[[noreturn]] void honourStopRequest();

// Runs `wait`, a blocking system call around which the run holds no half-done state (a read of
// input, a wait for readiness, the opening or locking of a report), such that a stop request
// that has arrived before it, or arrives during it, ends the run at once. A blocking write is
// never such a call: the system may have taken part of the bytes when the signal comes.
template <typename Wait>
auto stoppableWait(Wait wait) {
  detail::waitingAtStoppingPoint = 1;
  if (stopRequested()) honourStopRequest();
  const auto result = wait();
  detail::waitingAtStoppingPoint = 0;
  return result;
}

}  // namespace rc
