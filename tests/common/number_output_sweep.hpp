// Sweeps over single-precision bit patterns on every core, for the fields the calculators write:
// singles with 2 and 3 decimals, and singles scaled by 1000 (milliamperes, microseconds) with 2.
#pragma once

#include <algorithm>
#include <array>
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

struct Field {
  Extended value;
  int decimals;
};

inline std::array<Field, 3> fieldsOf(float single) {
  return {{{single, 2}, {single, 3}, {Extended{single} * 1000.0L, 2}}};
}

// The one-pass text of every field of `single` against the two-pass reference: "" when they
// agree, else the first difference.
inline std::string onePassDisagreement(float single) {
  char fast[kFixedTextMax];
  char reference[kFixedTextMax];
  for (const Field& field : fieldsOf(single)) {
    const std::string_view fastText(fast,
                                    static_cast<std::size_t>(formatFixed(field.value, field.decimals, fast)));
    const std::string_view referenceText(reference, static_cast<std::size_t>(detail::formatFixedTwoPass(
                                                        field.value, field.decimals, reference)));
    if (fastText != referenceText)
      return std::to_string(field.decimals) + " decimals: " + std::string(fastText) + " instead of " +
             std::string(referenceText);
  }
  return "";
}

// The decimal digits of every field value of `single` against the C library's: "" when they agree.
inline std::string digitsDisagreement(float single) {
  const auto text = [](const DecimalDigits& number) {
    return std::string(number.digits, static_cast<std::size_t>(number.count)) + "e" +
           std::to_string(number.exponent);
  };
  for (const Extended value : {Extended{single}, Extended{single} * 1000.0L}) {
    const std::string fast = text(toDecimalDigits(value));
    const std::string reference = text(detail::toDecimalDigitsSlow(value));
    if (fast != reference) return fast + " instead of " + reference;
  }
  return "";
}

// Pattern i of a sample of 2^32 / 2^blockBits patterns: the whole space in blocks of 2^blockBits,
// one pattern drawn from each block, so that every sign, exponent and leading mantissa range is
// visited.
inline std::uint32_t stratifiedPattern(std::uint64_t i, int blockBits) {
  const std::uint64_t offset = blockBits == 0 ? 0 : (i * 0x9E3779B97F4A7C15ULL) >> (64 - blockBits);
  return static_cast<std::uint32_t>(i << blockBits | offset);
}

// Runs `disagreement(single)` for the finite singles of the patterns patternAt(i), i below `count`;
// returns the first disagreement found with its pattern, or "" when every pattern agrees.
template <typename PatternAt, typename Disagreement>
std::string firstDisagreement(std::uint64_t count, PatternAt patternAt, Disagreement disagreement) {
  std::atomic<bool> found{false};
  std::mutex reportLock;
  std::string report;
  const auto check = [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t i = begin; i < end && !found.load(std::memory_order_relaxed); ++i) {
      const std::uint32_t pattern = patternAt(i);
      const auto single = std::bit_cast<float>(pattern);
      if (!std::isfinite(single)) continue;
      const std::string difference = disagreement(single);
      if (difference.empty()) continue;
      const std::lock_guard<std::mutex> hold(reportLock);
      if (!found.exchange(true)) report = "pattern " + std::to_string(pattern) + ": " + difference;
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
