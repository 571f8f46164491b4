// Sweeps over single-precision bit patterns, on every core, comparing the one-pass fixed text with
// the two-pass reference for the fields the calculators write: singles with 2 and 3 decimals, and
// singles scaled by 1000 (milliamperes, microseconds) with 2 decimals.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "number_output.hpp"

namespace rc::test {

// The first disagreement found, or "" when every pattern agrees. `patternAt(i)` for i below
// `count` gives the bit patterns to check.
template <typename PatternAt>
std::string firstOnePassDisagreement(std::uint64_t count, PatternAt patternAt) {
  std::atomic<bool> found{false};
  std::mutex reportLock;
  std::string report;
  const auto check = [&](std::uint64_t begin, std::uint64_t end) {
    char fast[kFixedTextMax];
    char reference[kFixedTextMax];
    for (std::uint64_t i = begin; i < end && !found.load(std::memory_order_relaxed); ++i) {
      const auto single = std::bit_cast<float>(patternAt(i));
      if (!std::isfinite(single)) continue;
      const struct {
        Extended value;
        int decimals;
      } fields[] = {{single, 2}, {single, 3}, {Extended{single} * 1000.0L, 2}};
      for (const auto& field : fields) {
        const int fastLength = formatFixed(field.value, field.decimals, fast);
        const int referenceLength = detail::formatFixedTwoPass(field.value, field.decimals, reference);
        if (std::string_view(fast, static_cast<std::size_t>(fastLength)) ==
            std::string_view(reference, static_cast<std::size_t>(referenceLength)))
          continue;
        const std::lock_guard<std::mutex> hold(reportLock);
        if (!found.exchange(true))
          report = "pattern " + std::to_string(patternAt(i)) + " with " + std::to_string(field.decimals) +
                   " decimals: " + std::string(fast, static_cast<std::size_t>(fastLength)) + " instead of " +
                   std::string(reference, static_cast<std::size_t>(referenceLength));
      }
    }
  };
  const std::uint64_t threads = std::max(1U, std::thread::hardware_concurrency());
  std::vector<std::thread> workers;
  for (std::uint64_t t = 0; t < threads; ++t)
    workers.emplace_back(check, count * t / threads, count * (t + 1) / threads);
  for (std::thread& worker : workers) worker.join();
  return report;
}

}  // namespace rc::test
