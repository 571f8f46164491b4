// Number entry and line skipping over arbitrary bytes: every entry must end, and every value that
// number entry accepts must be finite.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "io_failure.hpp"
#include "number_entry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 60000) return 0;  // a pipe holds 64 KiB without a reader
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
