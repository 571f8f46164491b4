#include "number_entry.hpp"

#include <algorithm>
#include <cmath>

#include "io_failure.hpp"
#include "power_of_ten.hpp"

namespace rc {

namespace {

constexpr int kExponentLimit = 4999;  // exponents must lie strictly between -4999 and 4999
constexpr int kLargestFinitePowerOfTen = 4932;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
int digitValue(char c) {
  return c - '0';
}

// mantissa * 10^scale in extended precision; infinity when the result leaves the extended range.
Extended scaleByPowerOfTen(Extended mantissa, int scale) {
  if (mantissa == 0) return mantissa;
  if (scale >= 0) return mantissa * powerOfTen(scale);
  int divisorExponent = -scale;
  // 10^4933 and beyond are not finite; dividing in two steps still ends in a denormal or zero.
  if (divisorExponent > kLargestFinitePowerOfTen) {
    mantissa /= powerOfTen(kLargestFinitePowerOfTen);
    divisorExponent -= kLargestFinitePowerOfTen;
  }
  return mantissa / powerOfTen(divisorExponent);
}

}  // namespace

std::optional<Extended> parseNumberText(std::string_view text) {
  std::size_t at = 0;
  const auto peek = [&] { return at < text.size() ? text[at] : '\0'; };

  // Step 1: the sign.
  bool negative = false;
  if (peek() == '+' || peek() == '-') negative = text[at++] == '-';

  // Step 2: the mantissa, as one integer without the point.
  Extended mantissa = 0;
  int fractionDigits = 0;
  bool mantissaPresent = false;
  const auto takeDigits = [&](bool afterPoint) {
    for (; isDigit(peek()); ++at) {
      mantissa = mantissa * 10 + digitValue(text[at]);
      mantissaPresent = true;
      if (afterPoint) ++fractionDigits;
    }
  };
  return withoutArithmeticStops([&]() -> std::optional<Extended> {
    takeDigits(false);
    if (peek() == '.') {
      ++at;
      mantissaPresent = true;
      takeDigits(true);
    }
    if (!mantissaPresent) return std::nullopt;

    // Step 3: the exponent. Its magnitude saturates once it is out of bounds anyway.
    int exponent = 0;
    if (peek() == 'e' || peek() == 'E') {
      ++at;
      bool exponentNegative = false;
      if (peek() == '+' || peek() == '-') exponentNegative = text[at++] == '-';
      if (!isDigit(peek())) return std::nullopt;
      for (; isDigit(peek()); ++at) exponent = std::min(exponent * 10 + digitValue(text[at]), kExponentLimit);
      if (exponent >= kExponentLimit) return std::nullopt;
      if (exponentNegative) exponent = -exponent;
    }
    if (at != text.size()) return std::nullopt;

    // Step 4: the value, with the sign applied last so that -0 is negative zero.
    const Extended magnitude = scaleByPowerOfTen(mantissa, exponent - fractionDigits);
    if (std::isinf(magnitude)) return std::nullopt;
    return negative ? -magnitude : magnitude;
  });
}

Extended readNumber(TextChannel& channel) {
  if (pendingIoError != 0) return 0;
  int byte;
  while ((byte = peekByte(channel)) >= 0 && byte <= ' ' && byte != kEndOfTextMark) consumeByte(channel);
  if (byte < 0 || byte == kEndOfTextMark) return 0;

  char text[kNumberTextMax];
  int length = 0;
  while (length < kNumberTextMax && (byte = peekByte(channel)) > ' ') {
    text[length++] = static_cast<char>(byte);
    consumeByte(channel);
  }
  if (pendingIoError != 0) return 0;  // the read failed in the middle of the text
  const std::optional<Extended> value =
      parseNumberText(std::string_view(text, static_cast<std::size_t>(length)));
  if (!value) {
    pendingIoError = kInvalidNumberFailure;
    return 0;
  }
  return *value;
}

void skipLine(TextChannel& channel) {
  if (pendingIoError != 0) return;
  for (int byte; (byte = peekByte(channel)) >= 0 && byte != kEndOfTextMark;) {
    consumeByte(channel);
    if (byte == '\n') return;
    if (byte == '\r') {
      if (peekByte(channel) == '\n') consumeByte(channel);
      return;
    }
  }
}

float askNumber(std::string_view prompt) {
  writeText(consoleOut, prompt);
  writeLineEnd(consoleOut);
  checkIo();
  const float entry = toSingle(readNumber(consoleIn));
  skipLine(consoleIn);
  checkIo();
  return entry;
}

}  // namespace rc
