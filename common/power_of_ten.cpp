#include "power_of_ten.hpp"

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <limits>

#include "extended_format.hpp"

namespace rc {

namespace {

// 5^n is carried as m * 2^e with m a normalized 192-bit integer, truncated after each multiplication
// by 5. Each truncation costs less than 2^-191 of the value, so after n <= 4932 steps m lies at most
// 2n < 2^14 units below the exact 5^n * 2^-e.
constexpr int kFiveErrorBits = 14;
static_assert(2 * kLargestFinitePowerOfTen < (1 << kFiveErrorBits));

struct PowerOfTenTable {
  // Apart rather than in pairs, which padding would take from 10 to 16 bytes a power.
  std::array<std::uint64_t, kLargestFinitePowerOfTen + 1> significands;
  std::array<std::uint16_t, kLargestFinitePowerOfTen + 1> biasedExponents;
  bool everyRoundingCertain;  // the bits that decide each rounding lie outside the error
};

// 10^n = 5^n * 2^n: 5^n rounded to 64 significant bits (ties to even), 2^n placed in the exponent.
// 5^n is odd, so a tie would need a power of exactly 65 bits, which none has (5^27 has 63 bits and
// 5^28 has 66): no rounding here is a tie.
constexpr PowerOfTenTable kPowerOfTenTable = [] {
  using Wide = unsigned __int128;
  PowerOfTenTable table{};
  table.everyRoundingCertain = true;
  std::uint64_t m[3] = {0, 0, std::uint64_t{1} << 63};  // little-endian words of m
  int e = -191;
  bool inexact = false;  // whether a truncation has dropped a set bit
  for (int n = 0; n <= kLargestFinitePowerOfTen; ++n) {
    if (n > 0) {
      std::uint64_t product[4] = {};
      Wide carry = 0;
      for (int i = 0; i < 3; ++i) {
        const Wide word = static_cast<Wide>(m[i]) * 5 + carry;
        product[i] = static_cast<std::uint64_t>(word);
        carry = word >> 64;
      }
      product[3] = static_cast<std::uint64_t>(carry);  // 2 to 4, as m is at least 2^191
      const int shift = 64 - std::countl_zero(product[3]);
      assert(shift == 2 || shift == 3);
      inexact = inexact || (product[0] & ((std::uint64_t{1} << shift) - 1)) != 0;
      for (int i = 0; i < 3; ++i) m[i] = product[i] >> shift | product[i + 1] << (64 - shift);
      e += shift;
    }
    // m = significand * 2^128 + low, low = m[1] * 2^64 + m[0].
    std::uint64_t significand = m[2];
    const Wide low = static_cast<Wide>(m[1]) << 64 | m[0];
    const Wide half = Wide{1} << 127;
    const Wide margin = Wide{1} << kFiveErrorBits;
    const bool roundUp = low > half || (low == half && (significand & 1U) != 0);
    // An m below the exact value can only hide a value at or above one half; a carry out of the
    // low bits rounds to the same significand.
    if (inexact && low > half - margin && low <= half) table.everyRoundingCertain = false;
    int leadingBit = e + 191;
    if (roundUp && ++significand == 0) {  // carried out of the top bit
      significand = std::uint64_t{1} << 63;
      ++leadingBit;
    }
    table.significands[n] = significand;
    table.biasedExponents[n] = static_cast<std::uint16_t>(kExtendedExponentBias + leadingBit + n);
  }
  return table;
}();
static_assert(kPowerOfTenTable.everyRoundingCertain, "the truncation error could change a rounding");

static_assert(kPowerOfTenTable.biasedExponents[kLargestFinitePowerOfTen] == kExtendedMaxFiniteExponent,
              "10^4932 is the largest finite power of ten");
static_assert(kPowerOfTenTable.significands[27] == 7450580596923828125ULL << 1,
              "powers up to 10^27 are exact: 5^27, moved up to the top bit");

}  // namespace

Extended powerOfTen(int exponent) {
  assert(exponent >= 0);
  if (exponent > kLargestFinitePowerOfTen) return std::numeric_limits<Extended>::infinity();
  const auto index = static_cast<std::size_t>(exponent);
  return composeExtended(
      {kPowerOfTenTable.significands[index], kPowerOfTenTable.biasedExponents[index], false});
}

}  // namespace rc
