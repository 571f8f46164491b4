/*
 * Reads the text of --time-limit into seconds, turns those into a point on the deadline's clock,
 * and words the two messages for a run that reached it. The range checks come first, and the later
 * functions rely on them without checking again.
 */
#include "compcalc/cli/time_limit.hpp"

#include <fmt/format.h>

#include "compcalc/cli/usage_error.hpp"
#include "compcalc/model/quantity.hpp"
#include "compcalc/model/si_format.hpp"

namespace compcalc {

double readTimeLimit(const std::optional<std::string>& text) {
  if (!text) return kDefaultTimeLimit;
  const double seconds = readQuantity("--time-limit", *text, Unit::second);
  // Negated so that a NaN is refused too; seconds <= 0 would let one pass.
  if (!(seconds > 0)) throw UsageError{"--time-limit: \"" + *text + "\" is not above 0 s"};
  if (seconds > kMaxTimeLimit) {
    throw UsageError{fmt::format("--time-limit: \"{}\" is more than {} s", *text, kMaxTimeLimit)};
  }
  return seconds;
}

// The cast to whole clock ticks drops any fraction of a tick.
Deadline deadlineAfter(Deadline::Clock::time_point start, double seconds) {
  return Deadline(
      start + std::chrono::duration_cast<Deadline::Clock::duration>(std::chrono::duration<double>(seconds)));
}

std::string cutShortfall(double seconds, const std::string& found) {
  return fmt::format(
      "The time limit of {} was reached before the search found any {}; a longer --time-limit, fewer "
      "--parts or a narrower --range search further.",
      formatSi(seconds, Unit::second), found);
}

std::string cutNotice(double seconds) {
  return fmt::format(
      "compcalc: the time limit of {} was reached; the results are the best found by then, not proven the "
      "best (a longer --time-limit searches further)\n",
      formatSi(seconds, Unit::second));
}

}  // namespace compcalc
