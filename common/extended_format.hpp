// The bit layout of the x87 80-bit extended format, the one place that reads or builds it: a
// 64-bit significand with an explicit leading bit, then 15 bits of biased exponent and the sign.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "arithmetic.hpp"

namespace rc {

inline constexpr int kExtendedSignificandBits = 64;
inline constexpr int kExtendedExponentBias = 16383;
// The biased exponent of infinities and NaNs; zeros and denormals have 0.
inline constexpr int kExtendedSpecialExponent = 32767;
inline constexpr int kExtendedMaxFiniteExponent = 32766;

// A finite normal value is significand * 2^(biasedExponent - bias - 63), the significand's top bit set.
struct ExtendedParts {
  std::uint64_t significand;
  int biasedExponent;  // 0 to kExtendedSpecialExponent
  bool negative;
};

namespace detail {
// The 10 bytes of the format and the 6 bytes of padding that the ABI adds to a long double.
struct ExtendedBytes {
  std::uint64_t significand;
  std::uint16_t signAndExponent;
  std::uint16_t padding[3];
};
static_assert(sizeof(ExtendedBytes) == sizeof(Extended));
}  // namespace detail

// Reads the significand and the exponent field apart: one load of all 16 bytes would wait for the
// 10-byte store of the x87 unit to retire (measured: a fifth of the fixed-text time).
inline ExtendedParts decomposeExtended(Extended value) {
  unsigned char bytes[sizeof(Extended)];
  std::memcpy(bytes, &value, sizeof bytes);
  std::uint64_t significand;
  std::uint16_t signAndExponent;
  std::memcpy(&significand, bytes, sizeof significand);
  std::memcpy(&signAndExponent, bytes + sizeof significand, sizeof signAndExponent);
  return {significand, signAndExponent & 0x7FFF, (signAndExponent & 0x8000) != 0};
}

inline Extended composeExtended(ExtendedParts parts) {
  assert(parts.biasedExponent >= 0 && parts.biasedExponent <= kExtendedSpecialExponent);
  const auto signAndExponent =
      static_cast<std::uint16_t>(parts.biasedExponent | (parts.negative ? 0x8000 : 0));
  return std::bit_cast<Extended>(detail::ExtendedBytes{parts.significand, signAndExponent, {0, 0, 0}});
}

}  // namespace rc
