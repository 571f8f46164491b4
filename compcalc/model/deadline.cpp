/*
 * Keeps a per-thread pointer to the cancel flag that new Deadlines copy.
 */
#include "compcalc/model/deadline.hpp"

namespace compcalc {

namespace {
thread_local const std::atomic<bool>* runCancelFlag = nullptr;
}

const std::atomic<bool>* currentCancelFlag() noexcept {
  return runCancelFlag;
}

CancelScope::CancelScope(const std::atomic<bool>& flag) noexcept : outer_(runCancelFlag) {
  runCancelFlag = &flag;
}

// Nested scopes must end in reverse order, on the thread that made them.
CancelScope::~CancelScope() {
  runCancelFlag = outer_;
}

}  // namespace compcalc
