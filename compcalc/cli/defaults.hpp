// The defaults and the bounds of compcalc's command line, each stated once.
#pragma once

#include <array>
#include <cstddef>

namespace compcalc {

// The results a report lists when --top is not given.
inline constexpr std::size_t kDefaultTop = 10;

// The tolerances parts are sold in, tightest first: what a shortfall offers in place of the
// tolerance that keeps the worst case outside the accuracy.
inline constexpr std::array kStandardTolerances = {0.001, 0.0025, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2};

// The most results --top may ask for: a report of 100,000 divider lines is about 25 MB of CSV,
// where asking for more is a typing mistake rather than a report anybody reads.
inline constexpr std::size_t kMaxTop = 100'000;

// The largest LIST|@FILE of --values, --cap-values and --prefer: 1 MiB of text and 10,000 values.
// A stock list of 10,000 values already makes 50 million two-part networks, five times what a
// search holds; the byte bound stops a file such as /dev/zero before it is read into memory.
inline constexpr std::size_t kMaxValueListBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxValueCount = 10'000;

// Every number given is 0 (where the option allows it) or of a magnitude from 1e-24 to 1e24 in
// its base unit (ohms, farads, seconds, hertz, volts, amperes, watts, plain ratios). The deepest
// products the searches form have about six such factors (T = k·R·C over sums and parallels of
// three parts; P = V²/R), so every network value and result stays within 1e-150..1e150, far
// inside the normal doubles: nothing the arithmetic builds is zero, infinite or subnormal.
inline constexpr double kSmallestMagnitude = 1e-24;
inline constexpr double kLargestMagnitude = 1e24;

}  // namespace compcalc
