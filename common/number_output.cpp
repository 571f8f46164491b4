#include "number_output.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "text_line.hpp"

namespace rc {

namespace {

using Wide = unsigned __int128;

constexpr int kExtendedExponentBias = 16383;
constexpr int kExtendedMaxBiasedExponent = 32767;
constexpr int kSignificandBits = 64;

constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t power = 1;
  for (std::uint64_t& entry : powers) {
    entry = power;
    power *= 10;
  }
  return powers;
}();

constexpr std::uint64_t kEighteenDigitsEnd = kPowersOfTen[kOutputDigits];

int decimalLength(std::uint64_t value) {
  int length = 1;
  while (length < 20 && value >= kPowersOfTen[static_cast<std::size_t>(length)]) ++length;
  return length;
}

int decimalLength(Wide value) {
  if (value >> 64 == 0) return decimalLength(static_cast<std::uint64_t>(value));
  int length = 20;
  for (Wide bound = Wide{kPowersOfTen[19]} * 10; length < 39 && value >= bound; bound *= 10) ++length;
  return length;
}

// Where a binary fraction below the integer part lies relative to one half of a unit.
enum class FractionPart { kZero, kBelowHalf, kHalf, kAboveHalf };

// Rounds kept + rest / divisor + fraction to an integer, ties to even.
template <typename Integer>
bool roundsUp(Integer kept, Integer rest, Integer divisor, FractionPart fraction) {
  const Integer twiceRest = 2 * rest;
  if (twiceRest > divisor) return true;
  if (twiceRest == divisor) return fraction != FractionPart::kZero || (kept & 1) != 0;
  if (twiceRest + 1 == divisor)  // divisor 1: the fraction alone decides
    return fraction == FractionPart::kAboveHalf || (fraction == FractionPart::kHalf && (kept & 1) != 0);
  return false;
}

// Rounds integer + fraction (integer with at least 18 digits) to 18 significant digits, ties to
// even, and stores them with the decimal exponent of the leading digit minus `scale`. Integers
// below 2^64, the usual case, stay in 64-bit arithmetic: a 128-bit division is a library call.
DecimalDigits roundToOutputDigits(Wide integer, FractionPart fraction, int scale) {
  const int length = decimalLength(integer);
  std::uint64_t kept;
  bool roundUp;
  if (integer >> 64 == 0) {
    const auto narrow = static_cast<std::uint64_t>(integer);
    const std::uint64_t divisor = kPowersOfTen[static_cast<std::size_t>(length - kOutputDigits)];
    kept = divisor == 1 ? narrow : divisor == 10 ? narrow / 10 : narrow / divisor;
    roundUp = roundsUp<std::uint64_t>(kept, narrow - kept * divisor, divisor, fraction);
  } else {
    const int dropped = length - kOutputDigits;  // 3 to 21
    Wide divisor = kPowersOfTen[static_cast<std::size_t>(std::min(dropped, 19))];
    for (int i = 19; i < dropped; ++i) divisor *= 10;
    const Wide wideKept = integer / divisor;
    kept = static_cast<std::uint64_t>(wideKept);
    roundUp = roundsUp<Wide>(wideKept, integer % divisor, divisor, fraction);
  }
  DecimalDigits result{};
  result.count = kOutputDigits;
  result.exponent = length - 1 - scale;
  if (roundUp && ++kept == kEighteenDigitsEnd) {
    kept /= 10;
    ++result.exponent;
  }
  // Two digits at a time, from the right.
  static constexpr char kDigitPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  for (int i = kOutputDigits - 2; i >= 0; i -= 2, kept /= 100)
    std::memcpy(result.digits + i, kDigitPairs + 2 * (kept % 100), 2);
  return result;
}

struct ExtendedParts {
  std::uint64_t significand;
  int biasedExponent;
};

ExtendedParts partsOf(Extended value) {
  unsigned char bytes[sizeof(Extended)];
  std::memcpy(bytes, &value, sizeof bytes);
  ExtendedParts parts{};
  std::memcpy(&parts.significand, bytes, sizeof parts.significand);
  std::uint16_t signAndExponent;
  std::memcpy(&signAndExponent, bytes + sizeof parts.significand, sizeof signAndExponent);
  parts.biasedExponent = signAndExponent & 0x7FFF;
  return parts;
}

}  // namespace

DecimalDigits toDecimalDigits(Extended value) {
  const ExtendedParts parts = partsOf(value);
  if (parts.biasedExponent == 0 || parts.biasedExponent == kExtendedMaxBiasedExponent) return DecimalDigits{};
  // The magnitude is significand * 2^binaryExponent, with the significand's top bit set.
  const int binaryExponent = parts.biasedExponent - kExtendedExponentBias - (kSignificandBits - 1);

  // Step 1: integers below 2^127 convert exactly in 128 bits.
  if (binaryExponent >= 0 && binaryExponent < kSignificandBits)
    return roundToOutputDigits(Wide{parts.significand} << binaryExponent, FractionPart::kZero, 0);

  // Step 2: from 0.01 up, scale by 10^scale (at most 10^19, so that the product fits in 128
  // bits) to an integer part of 18 or 19 digits and classify the binary fraction left over.
  if (binaryExponent < 0) {
    const int leadingBit = binaryExponent + kSignificandBits - 1;  // magnitude in [2^b, 2^(b+1))
    const int lowDecimalExponent = (leadingBit * 78913) >> 18;     // floor(b * log10(2))
    const int scale = kOutputDigits - 1 - lowDecimalExponent;
    const int shift = -binaryExponent;
    if (scale >= 0 && scale <= 19 && shift < 128) {
      const Wide scaled = Wide{parts.significand} * kPowersOfTen[static_cast<std::size_t>(scale)];
      const Wide integer = scaled >> shift;
      const Wide rest = scaled & ((Wide{1} << shift) - 1);
      const Wide half = Wide{1} << (shift - 1);
      const FractionPart fraction = rest == 0      ? FractionPart::kZero
                                    : rest < half  ? FractionPart::kBelowHalf
                                    : rest == half ? FractionPart::kHalf
                                                   : FractionPart::kAboveHalf;
      if (integer >= kPowersOfTen[kOutputDigits - 1]) return roundToOutputDigits(integer, fraction, scale);
    }
  }
  // Step 3: everything else through the exact library conversion.
  return toDecimalDigitsSlow(value);
}

DecimalDigits toDecimalDigitsSlow(Extended value) {
  DecimalDigits result{};
  if (partsOf(value).biasedExponent == 0 || !std::isfinite(value)) return result;
  char text[48];
  withoutArithmeticStops([&] { return std::snprintf(text, sizeof text, "%.17Le", std::fabs(value)); });
  // text is "d.ddddddddddddddddde+XXXX"
  result.count = kOutputDigits;
  result.digits[0] = text[0];
  std::memcpy(result.digits + 1, text + 2, kOutputDigits - 1);
  result.exponent = std::atoi(text + 2 + kOutputDigits - 1 + 1);
  return result;
}

int formatFixed(Extended value, int decimals, char* text) {
  // The arithmetic stops keep infinities and NaNs away from every stored or printed value.
  assert(std::isfinite(value));
  if (decimals > kOutputDigits) decimals = kOutputDigits;
  DecimalDigits number = toDecimalDigits(value);
  const bool negative = std::signbit(value);
  int length = 0;

  // Step 1: from exponent 36 on, the scientific form, whatever the decimals.
  if (number.exponent >= kScientificExponent) {
    text[length++] = negative ? '-' : ' ';
    text[length++] = number.digits[0];
    text[length++] = '.';
    for (int i = 1; i < kOutputDigits; ++i) text[length++] = number.digits[i];
    text[length++] = 'E';
    text[length++] = '+';
    for (int divisor = 1000; divisor > 0; divisor /= 10)
      text[length++] = static_cast<char>('0' + number.exponent / divisor % 10);
    return length;
  }

  // Step 2: round half away from zero on the digit string, keeping decimals + exponent + 1 digits.
  const int kept = decimals + number.exponent + 1;
  if (number.count > 0 && kept < kOutputDigits) {
    const bool roundUp = kept >= 0 && number.digits[kept] >= '5';
    number.count = kept < 0 ? 0 : kept;
    if (roundUp) {
      int at = kept - 1;
      for (; at >= 0 && number.digits[at] == '9'; --at) number.digits[at] = '0';
      if (at >= 0) {
        ++number.digits[at];
      } else {
        number.digits[0] = '1';
        number.count = 1;
        ++number.exponent;
      }
    }
  }

  // Step 3: the fixed text; digits past the end of the string are zeros.
  int next = 0;
  const auto takeDigit = [&] { return next < number.count ? number.digits[next++] : (++next, '0'); };
  if (negative) text[length++] = '-';
  if (number.exponent < 0) {
    text[length++] = '0';
  } else {
    for (int i = 0; i <= number.exponent; ++i) text[length++] = takeDigit();
  }
  if (decimals > 0) {
    text[length++] = '.';
    int leadingZeros = number.exponent < 0 ? std::min(-number.exponent - 1, decimals) : 0;
    for (int i = 0; i < decimals; ++i) text[length++] = i < leadingZeros ? '0' : takeDigit();
  }
  return length;
}

void writeFixed(TextChannel& channel, Extended value, int width, int decimals) {
  TextLine field;
  field.appendFixed(value, width, decimals);
  writeText(channel, field.view());
}

}  // namespace rc
