// The moment the board's work must end: the loops of bom check it, and GLPK gets what is left.
#pragma once

#include <algorithm>
#include <chrono>
#include <climits>

namespace compcalc {

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Deadline(Clock::time_point end) : end_(end) {}

  // after - the deadline `budget` from now.
  static Deadline after(Clock::duration budget) { return Deadline(Clock::now() + budget); }

  bool passed() const { return Clock::now() >= end_; }
  Clock::time_point end() const { return end_; }

  // share - the deadline after `fraction` (0 to 1) of the time left.
  Deadline share(double fraction) const {
    const Clock::time_point now = Clock::now();
    if (now >= end_) return *this;
    return Deadline(now + std::chrono::duration_cast<Clock::duration>((end_ - now) * fraction));
  }

  // The time left in whole milliseconds, 0 once passed; capped at INT_MAX, the range of GLPK's
  // tm_lim (about 24 days, far above any limit bom accepts).
  int millisecondsLeft() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
  }

 private:
  Clock::time_point end_;
};

}  // namespace compcalc
