// The moment a run's work must end, and the flag that ends it sooner: the long loops of every
// search check it, and GLPK gets what is left.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>

namespace compcalc {

// The cancel flag of the runs on this thread, or nullptr. serve's workers set it around each
// request (CancelScope), so that a search whose client has gone, whose time is up or whose server
// is stopping ends at its next check.
const std::atomic<bool>* currentCancelFlag() noexcept;

class CancelScope {
 public:
  explicit CancelScope(const std::atomic<bool>& flag) noexcept;
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;
  ~CancelScope();

 private:
  const std::atomic<bool>* outer_;
};

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  // A deadline at `end`; made inside a CancelScope, it has also passed once that scope's flag is
  // raised (on any thread it is copied to).
  explicit Deadline(Clock::time_point end) : end_(end), cancelled_(currentCancelFlag()) {}

  // after - the deadline `budget` from now.
  static Deadline after(Clock::duration budget) { return Deadline(Clock::now() + budget); }

  bool passed() const { return cancelled() || Clock::now() >= end_; }
  // cancelled - whether the run was called off rather than out of time.
  bool cancelled() const { return cancelled_ && cancelled_->load(std::memory_order_relaxed); }
  Clock::time_point end() const { return end_; }

  // share - the deadline after `fraction` (0 to 1) of the time left, with the same cancel flag.
  Deadline share(double fraction) const {
    const Clock::time_point now = Clock::now();
    if (now >= end_) return *this;
    Deadline shared = *this;
    shared.end_ = now + std::chrono::duration_cast<Clock::duration>((end_ - now) * fraction);
    return shared;
  }

  // The time left in whole milliseconds, 0 once passed; capped at INT_MAX, the range of GLPK's
  // tm_lim (about 24 days, far above any limit accepted).
  int millisecondsLeft() const {
    if (cancelled()) return 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
  }

 private:
  Clock::time_point end_;
  const std::atomic<bool>* cancelled_;
};

}  // namespace compcalc
