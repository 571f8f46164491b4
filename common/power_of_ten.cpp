#include "power_of_ten.hpp"

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace rc {

namespace {

constexpr int kExtendedExponentBias = 16383;
constexpr int kExtendedMaxBiasedExponent = 32766;
constexpr int kFiveStep = 13;  // 5^13 is the largest power of 5 in 32 bits

Extended fromParts(std::uint64_t significand, int biasedExponent) {
  unsigned char bytes[sizeof(Extended)] = {};
  std::memcpy(bytes, &significand, sizeof significand);
  const auto exponentField = static_cast<std::uint16_t>(biasedExponent);
  std::memcpy(bytes + sizeof significand, &exponentField, sizeof exponentField);
  Extended value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// 5^exponent as a little-endian array of 32-bit words.
std::vector<std::uint32_t> powerOfFive(int exponent) {
  std::vector<std::uint32_t> words{1};
  while (exponent > 0) {
    const int step = exponent < kFiveStep ? exponent : kFiveStep;
    std::uint32_t factor = 1;
    for (int i = 0; i < step; ++i) factor *= 5;
    std::uint64_t carry = 0;
    for (std::uint32_t& word : words) {
      const std::uint64_t product = static_cast<std::uint64_t>(word) * factor + carry;
      word = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) words.push_back(static_cast<std::uint32_t>(carry));
    exponent -= step;
  }
  return words;
}

bool bitAt(const std::vector<std::uint32_t>& words, int index) {
  return index >= 0 && (words[static_cast<std::size_t>(index / 32)] >> (index % 32) & 1U) != 0;
}

}  // namespace

Extended powerOfTen(int exponent) {
  // 10^n = 5^n * 2^n: round 5^n to 64 significant bits (ties to even), then place the binary point.
  const std::vector<std::uint32_t> five = powerOfFive(exponent);
  int bitLength = static_cast<int>(five.size()) * 32;
  while (!bitAt(five, bitLength - 1)) --bitLength;

  const int dropped = bitLength > 64 ? bitLength - 64 : 0;
  std::uint64_t significand = 0;
  for (int bit = bitLength - 1; bit >= dropped; --bit)
    significand = significand << 1 | (bitAt(five, bit) ? 1U : 0U);
  significand <<= 64 - (bitLength - dropped);

  if (dropped > 0 && bitAt(five, dropped - 1)) {
    bool sticky = false;
    for (int bit = dropped - 2; bit >= 0 && !sticky; --bit) sticky = bitAt(five, bit);
    if (sticky || (significand & 1U) != 0) {
      ++significand;
      if (significand == 0) {  // carried out of the top bit
        significand = std::uint64_t{1} << 63;
        ++bitLength;
      }
    }
  }
  const int biasedExponent = kExtendedExponentBias + (bitLength - 1) + exponent;
  if (biasedExponent > kExtendedMaxBiasedExponent) return std::numeric_limits<Extended>::infinity();
  return fromParts(significand, biasedExponent);
}

}  // namespace rc
