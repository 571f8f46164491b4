#include "number_output.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "extended_format.hpp"
#include "text_line.hpp"

namespace rc {

namespace {

using Wide = unsigned __int128;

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

// floor(b * log10(2)), which this product gives for -1650 <= b <= 1650; the check below proves it
// over the range used here, -126 to 64.
constexpr int floorLog10OfPowerOfTwo(int b) {
  assert(b >= -1650 && b <= 1650);
  return (b * 78913) >> 18;
}
// Checked where 128 bits hold both powers: 10^k <= 2^b < 10^(k+1).
static_assert([] {
  for (int b = -126; b <= 126; ++b) {
    const int k = floorLog10OfPowerOfTwo(b);
    const int m = b < 0 ? -b : b;
    const Wide two = Wide{1} << m;
    Wide ten = 1;
    for (int i = 0; i < (b < 0 ? -k - 1 : k); ++i) ten *= 10;
    if (b >= 0 ? !(ten <= two && two < ten * 10) : !(ten < two && two <= ten * 10)) return false;
  }
  return true;
}());

// The number of decimal digits of `value`, 1 for 0: a value of b bits has floor(b * log10 2) or one
// more digits.
int decimalLength(std::uint64_t value) {
  const std::uint64_t counted = value | 1;  // the same digits, and bits to count
  const int floorLog = floorLog10OfPowerOfTwo(64 - std::countl_zero(counted));  // 0 to 19
  return floorLog + (counted >= kPowersOfTen[static_cast<std::size_t>(floorLog)] ? 1 : 0);
}

int decimalLength(Wide value) {
  if (value >> 64 == 0) return decimalLength(static_cast<std::uint64_t>(value));
  int length = 20;
  for (Wide bound = Wide{kPowersOfTen[19]} * 10; length < 39 && value >= bound; bound *= 10) ++length;
  return length;
}

// Two digits at a time, from the right.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the `count` low decimal digits of `value`, leading zeros included, to end just before
// `end`; returns what is left of the value above them.
std::uint64_t writeDigitsBackwards(std::uint64_t value, int count, char* end) {
  for (; count >= 2; count -= 2, value /= 100) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * (value % 100), 2);
  }
  if (count == 1) {
    end[-1] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return value;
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

// Rounds integer + fraction (integer with 18 to 39 digits) to 18 significant digits, ties to
// even, and stores them with the decimal exponent of the leading digit minus `scale`. Integers
// below 2^64, the usual case, stay in 64-bit arithmetic: a 128-bit division is a library call.
DecimalDigits roundToOutputDigits(Wide integer, FractionPart fraction, int scale) {
  const int length = decimalLength(integer);
  assert(length >= kOutputDigits);
  std::uint64_t kept;
  bool roundUp;
  if (integer >> 64 == 0) {
    const auto narrow = static_cast<std::uint64_t>(integer);
    const std::uint64_t divisor = kPowersOfTen[static_cast<std::size_t>(length - kOutputDigits)];
    kept = divisor == 1 ? narrow : divisor == 10 ? narrow / 10 : narrow / divisor;
    roundUp = roundsUp<std::uint64_t>(kept, narrow - kept * divisor, divisor, fraction);
  } else {
    const int dropped = length - kOutputDigits;  // 2 to 21: at least 2^64, below 2^127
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
  writeDigitsBackwards(kept, kOutputDigits, result.digits + kOutputDigits);
  return result;
}

// Below 2^-126 the scale would pass 55, and 5^55 is the largest power of 5 in 128 bits.
constexpr int kLowestScaledLeadingBit = -126;
static_assert(kOutputDigits - 1 - floorLog10OfPowerOfTwo(kLowestScaledLeadingBit) == 55);

constexpr std::array<Wide, 56> kPowersOfFive = [] {
  std::array<Wide, 56> powers{};
  Wide power = 1;
  for (Wide& entry : powers) {
    entry = power;
    power *= 5;
  }
  return powers;
}();
static_assert(kPowersOfFive[55] > ~Wide{0} / 5, "5^56 would not fit");

// A 192-bit product, little-endian words.
struct Product192 {
  std::uint64_t words[3];
};

Product192 multiply(std::uint64_t factor, Wide wide) {
  const Wide low = Wide{factor} * static_cast<std::uint64_t>(wide);
  const Wide high = Wide{factor} * static_cast<std::uint64_t>(wide >> 64) + (low >> 64);
  return {{static_cast<std::uint64_t>(low), static_cast<std::uint64_t>(high),
           static_cast<std::uint64_t>(high >> 64)}};
}

// The 64 bits from bit `start` up, zeros above the top.
std::uint64_t bitsFrom(const Product192& product, int start) {
  assert(start >= 0 && start < 192);
  const auto word = static_cast<std::size_t>(start / 64);
  const int offset = start % 64;
  if (offset == 0) return product.words[word];
  const std::uint64_t above = word + 1 < 3 ? product.words[word + 1] << (64 - offset) : 0;
  return product.words[word] >> offset | above;
}

bool bitAt(const Product192& product, int index) {
  return (product.words[static_cast<std::size_t>(index / 64)] >> (index % 64) & 1U) != 0;
}

// Whether any of the bits below bit `end` is set.
bool anyBitBelow(const Product192& product, int end) {
  for (int word = 0; word < end / 64; ++word)
    if (product.words[static_cast<std::size_t>(word)] != 0) return true;
  const int rest = end % 64;
  return rest != 0 &&
         (product.words[static_cast<std::size_t>(end / 64)] & ((std::uint64_t{1} << rest) - 1)) != 0;
}

bool isZeroOrDenormal(const ExtendedParts& parts) {
  return parts.biasedExponent == 0;
}

// The magnitude times 10^decimals, rounded half away from zero to an integer of at most 10^17, where
// that one rounding provably gives the digits of the two-pass contract; empty elsewhere.
//
// The two passes differ from one rounding only where a half unit lies between the scaled value
// and its scaled 18-digit rounding, which is at most half an 18th-digit unit away: 0.5 * 10^(L-18)
// for an integer part of L digits (L = 1 bounds all smaller parts). The binary fraction is kept to
// 64 bits, one unit of error; values whose fraction lies that close to one half go the two passes.
std::optional<std::uint64_t> scaledRoundedInOnePass(const ExtendedParts& parts, int decimals) {
  assert(decimals >= 0 && decimals <= kOutputDigits);
  if (isZeroOrDenormal(parts)) return 0;  // as the contract has it: no digits
  const int binaryExponent = parts.biasedExponent - kExtendedExponentBias - (kExtendedSignificandBits - 1);
  if (binaryExponent >= 0) return std::nullopt;  // at least 2^63: beyond 10^17
  const int shift = -binaryExponent;
  // significand * 10^decimals < 2^64 * 10^18 < 2^124, so a shift of 128 leaves less than 1/16.
  if (shift >= 128) return 0;
  const Wide scaled = Wide{parts.significand} * kPowersOfTen[static_cast<std::size_t>(decimals)];
  const Wide integerPart = scaled >> shift;
  if (integerPart >= kPowersOfTen[kOutputDigits - 1]) return std::nullopt;
  const Wide fraction = scaled & ((Wide{1} << shift) - 1);
  // The fraction as a 64-bit binary fraction, truncated where it has more bits.
  const auto fraction64 =
      static_cast<std::uint64_t>(shift > 64 ? fraction >> (shift - 64) : fraction << (64 - shift));

  // Half an 18th-digit unit in 64-bit fraction units, plus the truncation and the floor.
  static constexpr std::array<std::uint64_t, kOutputDigits> kTolerance = [] {
    std::array<std::uint64_t, kOutputDigits> tolerance{};
    for (int digits = 1; digits < kOutputDigits; ++digits)
      tolerance[static_cast<std::size_t>(digits)] =
          (std::uint64_t{1} << 63) / kPowersOfTen[static_cast<std::size_t>(kOutputDigits - digits)] + 2;
    return tolerance;
  }();
  const auto narrowInteger = static_cast<std::uint64_t>(integerPart);
  const int length = decimalLength(narrowInteger);  // 1 to 17
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  const std::uint64_t distanceFromHalf = fraction64 > kHalf ? fraction64 - kHalf : kHalf - fraction64;
  if (distanceFromHalf <= kTolerance[static_cast<std::size_t>(length)]) return std::nullopt;
  return narrowInteger + (fraction64 > kHalf ? 1 : 0);
}

// The text of a rounded, scaled magnitude: at least one integer digit, then `decimals` decimals.
int composeScaled(bool negative, std::uint64_t scaled, int decimals, char* text) {
  const int integerDigits = std::max(decimalLength(scaled) - decimals, 1);
  const int length = (negative ? 1 : 0) + integerDigits + (decimals > 0 ? 1 + decimals : 0);
  char* end = text + length;
  if (decimals > 0) {
    scaled = writeDigitsBackwards(scaled, decimals, end);
    end -= decimals + 1;
    *end = '.';
  }
  writeDigitsBackwards(scaled, integerDigits, end);
  if (negative) text[0] = '-';
  return length;
}

}  // namespace

DecimalDigits toDecimalDigits(Extended value) {
  const ExtendedParts parts = decomposeExtended(value);
  if (isZeroOrDenormal(parts) || parts.biasedExponent == kExtendedSpecialExponent) return DecimalDigits{};
  // The magnitude is significand * 2^binaryExponent, with the significand's top bit set.
  const int binaryExponent = parts.biasedExponent - kExtendedExponentBias - (kExtendedSignificandBits - 1);

  // Integers below 2^127 convert exactly in 128 bits.
  if (binaryExponent >= 0 && binaryExponent < kExtendedSignificandBits)
    return roundToOutputDigits(Wide{parts.significand} << binaryExponent, FractionPart::kZero, 0);

  // Magnitudes in [2^-126, 2^63) with a fraction: scaled by 10^scale to an integer part of 18 or
  // 19 digits, the binary fraction left over classified for the rounding.
  if (binaryExponent < 0) {
    const int shift = -binaryExponent;
    const int leadingBit = binaryExponent + kExtendedSignificandBits - 1;  // magnitude in [2^b, 2^(b+1))
    const int scale = leadingBit >= kLowestScaledLeadingBit
                          ? kOutputDigits - 1 - floorLog10OfPowerOfTwo(leadingBit)  // -1 to 55
                          : -1;
    if (scale >= 0 && scale <= 19) {
      // 10^scale fits in 64 bits and the product in 128; b >= -6, so the shift is at most 69.
      assert(shift < 128);
      const Wide scaled = Wide{parts.significand} * kPowersOfTen[static_cast<std::size_t>(scale)];
      const Wide integer = scaled >> shift;
      const Wide rest = scaled & ((Wide{1} << shift) - 1);
      const Wide half = Wide{1} << (shift - 1);
      const FractionPart fraction = rest == 0      ? FractionPart::kZero
                                    : rest < half  ? FractionPart::kBelowHalf
                                    : rest == half ? FractionPart::kHalf
                                                   : FractionPart::kAboveHalf;
      if (integer >= kPowersOfTen[kOutputDigits - 1]) return roundToOutputDigits(integer, fraction, scale);
    } else if (scale > 19) {
      // 10^scale = 5^scale * 2^scale, with 5^scale in 128 bits and the product in 192.
      const Product192 product = multiply(parts.significand, kPowersOfFive[static_cast<std::size_t>(scale)]);
      // The bits below the binary point of the scaled magnitude: 46 - b + floor(b * log10 2) for
      // b in [-126, -7], so 50 to 134.
      const int dropped = shift - scale;
      assert(dropped >= 50 && dropped <= 134);
      const std::uint64_t integer = bitsFrom(product, dropped);
      const bool halfBit = bitAt(product, dropped - 1);
      const bool belowHalf = anyBitBelow(product, dropped - 1);
      const FractionPart fraction = halfBit ? (belowHalf ? FractionPart::kAboveHalf : FractionPart::kHalf)
                                            : (belowHalf ? FractionPart::kBelowHalf : FractionPart::kZero);
      if (integer >= kPowersOfTen[kOutputDigits - 1]) return roundToOutputDigits(integer, fraction, scale);
    }
  }
  // Everything else through the exact library conversion.
  return detail::toDecimalDigitsSlow(value);
}

namespace detail {

DecimalDigits toDecimalDigitsSlow(Extended value) {
  DecimalDigits result{};
  if (isZeroOrDenormal(decomposeExtended(value)) || !std::isfinite(value)) return result;
  char text[48];
  withoutArithmeticStops([&] { return std::snprintf(text, sizeof text, "%.17Le", std::fabs(value)); });
  // text is "d.ddddddddddddddddde+XXXX"
  result.count = kOutputDigits;
  result.digits[0] = text[0];
  std::memcpy(result.digits + 1, text + 2, kOutputDigits - 1);
  result.exponent = std::atoi(text + 2 + kOutputDigits - 1 + 1);
  return result;
}

int formatFixedTwoPass(Extended value, int decimals, char* text) {
  DecimalDigits number = toDecimalDigits(value);
  const bool negative = std::signbit(value);
  int length = 0;

  // From exponent 36 on, the scientific form, whatever the decimals.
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

  // Half away from zero on the digit string, keeping decimals + exponent + 1 digits.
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

  // Digits past the end of the string are zeros.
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

}  // namespace detail

int formatFixed(Extended value, int decimals, char* text) {
  // The arithmetic stops keep infinities and NaNs away from every stored or printed value.
  assert(std::isfinite(value));
  if (decimals > kOutputDigits) decimals = kOutputDigits;
  const ExtendedParts parts = decomposeExtended(value);
  if (const std::optional<std::uint64_t> scaled = scaledRoundedInOnePass(parts, decimals))
    return composeScaled(parts.negative, *scaled, decimals, text);
  return detail::formatFixedTwoPass(value, decimals, text);
}

void writeFixed(TextChannel& channel, Extended value, int width, int decimals) {
  TextLine field;
  field.appendFixed(value, width, decimals);
  writeText(channel, field.view());
}

}  // namespace rc
