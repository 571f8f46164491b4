#include "text_channel.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "io_failure.hpp"
#include "run_stop.hpp"

namespace rc {

TextChannel consoleIn;
TextChannel consoleOut;
TextChannel* openReports[kMaxOpenReports] = {};

namespace {

constexpr int kFirstNonStandardHandle = 3;

// A handle that was made non-blocking by someone else: wait until it is ready, then try again.
void waitUntilReady(int handle, short events) {
  pollfd request{handle, events, 0};
  ::poll(&request, 1, -1);
}

// Writes all `count` bytes; returns 0 or the failure number. A regular file that takes fewer
// bytes than given is full; other handles (pipes, terminals) may take a block in pieces.
std::int16_t writeAll(const TextChannel& channel, const unsigned char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(channel.handle, bytes, count);
    if (written < 0) {
      if (errno == EINTR) {
        honourBreakRequest();
        continue;
      }
      if (errno == EAGAIN) {
        waitUntilReady(channel.handle, POLLOUT);
        continue;
      }
      return failureNumberForErrno(errno);
    }
    if (channel.regularFile && static_cast<std::size_t>(written) < count) return kMediumFullFailure;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

void flushBuffer(TextChannel& channel) {
  if (channel.position == 0) return;
  const std::int16_t failure = writeAll(channel, channel.buffer.data(), channel.position);
  channel.position = 0;
  if (failure != 0) recordIoFailure(failure);
}

void writeBytes(TextChannel& channel, const char* bytes, std::size_t count) {
  if (pendingIoError != 0) return;
  while (count > 0) {
    const std::size_t room = kChannelBufferBytes - channel.position;
    const std::size_t taken = std::min(room, count);
    std::memcpy(channel.buffer.data() + channel.position, bytes, taken);
    channel.position = static_cast<std::uint16_t>(channel.position + taken);
    bytes += taken;
    count -= taken;
    if (channel.position == kChannelBufferBytes) {
      flushBuffer(channel);
      if (pendingIoError != 0) return;
    }
  }
}

void describeHandle(TextChannel& channel) {
  struct stat status {};
  const bool known = ::fstat(channel.handle, &status) == 0;
  channel.flushAtLineEnd = channel.mode == ChannelMode::kOutput && known && S_ISCHR(status.st_mode);
  channel.regularFile = known && S_ISREG(status.st_mode);
}

void registerReport(TextChannel& channel) {
  for (TextChannel*& slot : openReports) {
    if (slot == nullptr || slot == &channel) {
      slot = &channel;
      return;
    }
  }
}

void unregisterReport(TextChannel& channel) {
  for (TextChannel*& slot : openReports)
    if (slot == &channel) slot = nullptr;
}

// Reads once into the buffer; false at the end of input or after a failed read.
bool refill(TextChannel& channel) {
  honourBreakRequest();
  // A prompt must be visible before the program waits for its answer.
  if (consoleOut.mode == ChannelMode::kOutput) flushBuffer(consoleOut);
  if (pendingIoError != 0) return false;
  channel.position = 0;
  channel.fill = 0;
  for (;;) {
    blockedInRead = 1;
    const ssize_t received = ::read(channel.handle, channel.buffer.data(), kChannelBufferBytes);
    blockedInRead = 0;
    if (received > 0) {
      channel.fill = static_cast<std::uint16_t>(received);
      return true;
    }
    if (received == 0) {
      channel.inputEnded = true;
      return false;
    }
    if (errno == EINTR) {
      honourBreakRequest();
      continue;
    }
    if (errno == EAGAIN) {
      waitUntilReady(channel.handle, POLLIN);
      continue;
    }
    recordIoFailure(failureNumberForErrno(errno));
    return false;
  }
}

}  // namespace

void openChannelOnHandle(TextChannel& channel, int handle, ChannelMode mode) {
  channel = TextChannel{};
  channel.handle = static_cast<std::int16_t>(handle);
  channel.mode = mode;
  describeHandle(channel);
}

void openConsole() {
  openChannelOnHandle(consoleIn, STDIN_FILENO, ChannelMode::kInput);
  openChannelOnHandle(consoleOut, STDOUT_FILENO, ChannelMode::kOutput);
}

int peekByte(TextChannel& channel) {
  if (channel.position < channel.fill) return channel.buffer[channel.position];
  if (channel.inputEnded || pendingIoError != 0 || !refill(channel)) return -1;
  return channel.buffer[0];
}

void writeText(TextChannel& channel, std::string_view text) {
  writeBytes(channel, text.data(), text.size());
}

void writeLineEnd(TextChannel& channel) {
  writeBytes(channel, "\r\n", 2);
  if (channel.flushAtLineEnd && pendingIoError == 0) flushBuffer(channel);
  honourBreakRequest();
}

void createReportFile(TextChannel& channel, std::string_view name) {
  channel = TextChannel{};
  channel.name.assign(name);
  int handle = ::open(channel.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  // With a standard handle closed at start, a new file would take its number and receive console
  // text; keep report files above the standard handles.
  if (handle >= 0 && handle < kFirstNonStandardHandle) {
    const int moved = ::fcntl(handle, F_DUPFD_CLOEXEC, kFirstNonStandardHandle);
    ::close(handle);
    handle = moved;
  }
  if (handle < 0) {
    pendingIoError = failureNumberForErrno(errno);
    return;
  }
  channel.handle = static_cast<std::int16_t>(handle);
  channel.mode = ChannelMode::kOutput;
  describeHandle(channel);
  registerReport(channel);
}

void closeChannel(TextChannel& channel) {
  if (channel.mode == ChannelMode::kClosed) return;
  if (channel.mode == ChannelMode::kOutput) {
    const std::int16_t failure = flushForStop(channel);
    if (failure != 0) recordIoFailure(failure);
  }
  if (channel.handle >= kFirstNonStandardHandle && ::close(channel.handle) != 0 && errno != EINTR)
    recordIoFailure(failureNumberForErrno(errno));
  unregisterReport(channel);
  channel.mode = ChannelMode::kClosed;
  channel.handle = -1;
}

std::int16_t flushForStop(TextChannel& channel) {
  if (channel.mode != ChannelMode::kOutput || channel.position == 0) return 0;
  const std::int16_t failure = writeAll(channel, channel.buffer.data(), channel.position);
  channel.position = 0;
  return failure;
}

}  // namespace rc
