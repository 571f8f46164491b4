/*
 * Turns typed bytes into a number. readNumber gathers the text and has it scanned and valued;
 * askNumber adds the prompt and drops the rest of the line. Failures pass through the shared
 * pendingIoError: while it is set, readNumber returns 0 and skipLine consumes nothing.
 */
#include "number_entry.hpp"

#include <optional>

#include "io_failure.hpp"
#include "number_text.hpp"
#include "number_value.hpp"

namespace rc {

Extended readNumber(TextChannel& channel) {
  if (pendingIoError != 0) return 0;
  int byte;
  while ((byte = peekByte(channel)) >= 0 && byte <= ' ' && byte != kEndOfTextMark) consumeByte(channel);
  if (byte < 0 || byte == kEndOfTextMark) return 0;

  char text[kNumberTextMax];
  int length = 0;
  // The byte that ends the text stays unread, as does whatever follows the 64th byte.
  while (length < kNumberTextMax && (byte = peekByte(channel)) > ' ') {
    text[length++] = static_cast<char>(byte);
    consumeByte(channel);
  }
  if (pendingIoError != 0) return 0;  // the read failed in the middle of the text
  const std::optional<NumberText> number =
      scanNumberText(std::string_view(text, static_cast<std::size_t>(length)));
  const std::optional<Extended> value = number ? numberValue(*number) : std::nullopt;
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
  // An invalid text stops the run here, before its 0 can pass for an entry.
  checkIo();
  return entry;
}

}  // namespace rc
