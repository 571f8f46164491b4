// --time-limit, as every searching subcommand reads it: the most seconds a run may search before
// it prints the best it has found, marked as cut short.
#pragma once

#include <optional>
#include <string>

#include "compcalc/model/deadline.hpp"

namespace compcalc {

// Without --time-limit a run ends after 10 s; at most an hour, so that a deadline's clock ticks
// (nanoseconds in 64 bits) hold it easily.
inline constexpr double kDefaultTimeLimit = 10;
inline constexpr double kMaxTimeLimit = 3600;

// readTimeLimit - the seconds of `text`, kDefaultTimeLimit without one; throws UsageError naming
// --time-limit unless above 0 and at most kMaxTimeLimit.
double readTimeLimit(const std::optional<std::string>& text);

// deadlineAfter - the deadline `seconds` (as readTimeLimit returns them) after `start`.
Deadline deadlineAfter(Deadline::Clock::time_point start, double seconds);

// cutShortfall - why a search that the limit of `seconds` cut before it found any `found` (a
// candidate, a combination that passes) lists nothing.
std::string cutShortfall(double seconds, const std::string& found);

// cutNotice - standard error's line for results that the limit of `seconds` cut short.
std::string cutNotice(double seconds);

}  // namespace compcalc
