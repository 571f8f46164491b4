// A run's deadline as the long loops of a search look at it: shared by the search's threads, each
// looking through a watch of its own that reads the clock only now and then.
#pragma once

#include <atomic>
#include <cstdint>

#include "compcalc/model/deadline.hpp"

namespace compcalc {

// What a piece of work throws when its deadline passes and no part of it is of use (a network
// list half built).
struct DeadlinePassed {};

// The deadline of one search and whether it cut any of the search's loops short.
class Cutoff {
 public:
  explicit Cutoff(const Deadline& deadline) : deadline_(deadline) {}
  Cutoff(const Cutoff&) = delete;
  Cutoff& operator=(const Cutoff&) = delete;

  const Deadline& deadline() const { return deadline_; }

  // reached - whether a look found the deadline passed: some loop then stopped before its end.
  bool reached() const { return reached_.load(std::memory_order_relaxed); }

  // passedNow - looks at the clock now; once the deadline has passed, true and reached().
  bool passedNow() {
    if (reached()) return true;
    if (!deadline_.passed()) return false;
    reached_.store(true, std::memory_order_relaxed);
    return true;
  }

 private:
  Deadline deadline_;
  std::atomic<bool> reached_{false};
};

// One thread's looks at a Cutoff, from the innermost loops. A look at the steady clock costs about
// 20 ns and the cheapest loop step that asks takes a few ns (a window's worst error), the dearest
// a few µs (a window's bisection and a limit check), so one look every kCallsPerLook calls costs
// under 1 % of any loop and ends the dearest within a few ms of its deadline.
class CutoffWatch {
 public:
  static constexpr std::uint32_t kCallsPerLook = 1024;

  explicit CutoffWatch(Cutoff& cutoff) : cutoff_(&cutoff) {}

  // passed - whether the deadline has passed, by the last look; true from then on.
  bool passed() {
    if (stopped_) return true;
    if (++calls_ % kCallsPerLook != 0) return false;
    stopped_ = cutoff_->passedNow();
    return stopped_;
  }

  // passedNow - passed(), looking at the clock now: for a loop whose steps are long.
  bool passedNow() {
    stopped_ = stopped_ || cutoff_->passedNow();
    return stopped_;
  }

 private:
  Cutoff* cutoff_;
  std::uint32_t calls_ = 0;
  bool stopped_ = false;
};

}  // namespace compcalc
