// Number entry and line skipping over arbitrary bytes: every entry must end, and every value that
// number entry accepts must be finite. The scanner, given the bytes as one text, must return parts
// that lie in order inside it, and a value for them that is finite or none.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "io_failure.hpp"
#include "number_entry.hpp"
#include "number_text.hpp"
#include "number_value.hpp"

namespace {

void checkScannedText(std::string_view text) {
  const std::optional<rc::NumberText> number = rc::scanNumberText(text);
  if (!number) return;
  const auto inside = [&](std::string_view part) {
    return part.empty() ||
           (part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size());
  };
  if (!inside(number->integerDigits) || !inside(number->fractionDigits)) std::abort();
  if (number->exponent <= -rc::kExponentLimit || number->exponent >= rc::kExponentLimit) std::abort();
  const std::optional<rc::Extended> value = rc::numberValue(*number);
  if (value && !std::isfinite(*value)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 60000) return 0;  // a pipe holds 64 KiB without a reader
  checkScannedText(std::string_view(reinterpret_cast<const char*>(data), size));

  int ends[2];
  if (::pipe(ends) != 0) std::abort();
  if (size > 0 && ::write(ends[1], data, size) != static_cast<ssize_t>(size)) std::abort();
  ::close(ends[1]);

  rc::TextChannel channel;
  rc::openChannelOnHandle(channel, ends[0], rc::ChannelMode::kInput);
  rc::pendingIoError = 0;
  // Each entry consumes at least one byte unless it meets byte 26 or the end, so this ends.
  for (std::size_t entries = 0; entries <= size; ++entries) {
    const rc::Extended value = rc::readNumber(channel);
    if (!std::isfinite(value)) std::abort();
    if (rc::pendingIoError != 0 && rc::pendingIoError != rc::kInvalidNumberFailure) std::abort();
    rc::takeIoError();
    rc::skipLine(channel);
    const int next = rc::peekByte(channel);
    if (next < 0 || next == rc::kEndOfTextMark) break;
  }
  ::close(ends[0]);
  return 0;
}
