#include "compcalc/cli/time_limit.hpp"

#include <fmt/format.h>

#include "compcalc/cli/usage_error.hpp"
#include "compcalc/model/quantity.hpp"

namespace compcalc {

double readTimeLimit(const std::optional<std::string>& text) {
  if (!text) return kDefaultTimeLimit;
  const double seconds = readQuantity("--time-limit", *text, Unit::second);
  if (!(seconds > 0)) throw UsageError{"--time-limit: \"" + *text + "\" is not above 0 s"};
  if (seconds > kMaxTimeLimit) {
    throw UsageError{fmt::format("--time-limit: \"{}\" is more than {} s", *text, kMaxTimeLimit)};
  }
  return seconds;
}

Deadline deadlineAfter(Deadline::Clock::time_point start, double seconds) {
  return Deadline(
      start + std::chrono::duration_cast<Deadline::Clock::duration>(std::chrono::duration<double>(seconds)));
}

}  // namespace compcalc
