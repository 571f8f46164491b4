#include "text_channel.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "io_failure.hpp"
#include "stop_request.hpp"

namespace rc {

TextChannel consoleIn;
TextChannel consoleOut;

namespace {

constexpr int kFirstNonStandardHandle = 3;
// Handles are kept in 16 bits; a larger one would be cut to another open handle.
constexpr int kLargestHandle = std::numeric_limits<std::int16_t>::max();
// The programs' report names are short; this bounds the copy that is handed to the system.
constexpr std::size_t kReportNameMax = 255;

// Report channels that are open now, so that a stop can write out what they hold.
constexpr int kMaxOpenReports = 4;
TextChannel* openReports[kMaxOpenReports] = {};

// Who writes: the run's own flow, where a signal only interrupts a write when a stop has been
// requested, or the stop sequence, which gives up a write that a further signal interrupts and,
// at a break request, a write to a pipe or terminal that cannot take the bytes right now.
enum class Writer : std::uint8_t { kRun, kStop, kBreakStop };

bool readyForBytesNow(int handle) {
  pollfd request{handle, POLLOUT, 0};
  return ::poll(&request, 1, 0) > 0;
}

// A handle that was made non-blocking by someone else: wait until it is ready. False when the
// stop sequence's wait was interrupted; in the run's flow a stop request ends the run here.
bool waitUntilReady(int handle, short events, Writer writer) {
  pollfd request{handle, events, 0};
  if (writer != Writer::kRun) return ::poll(&request, 1, -1) >= 0 || errno != EINTR;
  stoppableWait([&] { return ::poll(&request, 1, -1); });
  return true;
}

// Hands the buffered bytes from `written` up to `position` to the system. Progress is kept in
// the channel, so a write that ends early is resumed later without repeating a byte. Returns 0
// or the failure number; a write that gives way to a stop leaves the channel cut short.
std::int16_t writeOut(TextChannel& channel, Writer writer) {
  while (channel.written < channel.position) {
    if (writer == Writer::kBreakStop && !channel.regularFile && !readyForBytesNow(channel.handle)) {
      channel.cutShort = true;
      return 0;
    }
    const std::size_t count = channel.position - channel.written;
    const ssize_t taken = ::write(channel.handle, channel.buffer.data() + channel.written, count);
    if (taken < 0) {
      if (errno == EINTR && writer == Writer::kRun && !stopRequested()) continue;
      if (errno == EAGAIN && waitUntilReady(channel.handle, POLLOUT, writer)) continue;
      if (errno == EINTR || errno == EAGAIN) {
        channel.cutShort = true;
        return 0;
      }
      channel.position = channel.written = 0;
      return failureNumberForErrno(errno);
    }
    // A regular file that takes fewer bytes than given is full; pipes and terminals may take a
    // block in pieces.
    if (channel.regularFile && static_cast<std::size_t>(taken) < count) {
      channel.position = channel.written = 0;
      return kMediumFullFailure;
    }
    channel.written = static_cast<std::uint16_t>(channel.written + taken);
  }
  channel.position = channel.written = 0;
  return 0;
}

// In the run's flow; a channel cut short by a stop request is the stop sequence's to write out.
void flushBuffer(TextChannel& channel) {
  if (channel.cutShort) return;
  const std::int16_t failure = writeOut(channel, Writer::kRun);
  if (failure != 0) recordIoFailure(failure);
}

void writeBytes(TextChannel& channel, const char* bytes, std::size_t count) {
  if (pendingIoError != 0 || channel.cutShort) return;
  while (count > 0) {
    const std::size_t room = kChannelBufferBytes - channel.position;
    const std::size_t taken = std::min(room, count);
    std::memcpy(channel.buffer.data() + channel.position, bytes, taken);
    channel.position = static_cast<std::uint16_t>(channel.position + taken);
    bytes += taken;
    count -= taken;
    if (channel.position == kChannelBufferBytes) {
      flushBuffer(channel);
      if (pendingIoError != 0 || channel.cutShort) return;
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

// Reads once into the buffer; false at the end of input, after a failed read, or when the tied
// output could not be written out.
bool refill(TextChannel& channel) {
  if (channel.tie != nullptr) {
    flushBuffer(*channel.tie);
    if (channel.tie->cutShort) return false;
  }
  if (pendingIoError != 0) return false;
  channel.position = 0;
  channel.fill = 0;
  for (;;) {
    const ssize_t received =
        stoppableWait([&] { return ::read(channel.handle, channel.buffer.data(), kChannelBufferBytes); });
    if (received > 0) {
      channel.fill = static_cast<std::uint16_t>(received);
      return true;
    }
    if (received == 0) {
      channel.inputEnded = true;
      return false;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      waitUntilReady(channel.handle, POLLIN, Writer::kRun);
      continue;
    }
    recordIoFailure(failureNumberForErrno(errno));
    return false;
  }
}

// Opens the report for writing without emptying it: it may still be another run's report.
// A FIFO waits here for its reader.
int openReport(const char* path) {
  int handle;
  do {
    handle = stoppableWait([&] { return ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666); });
  } while (handle < 0 && errno == EINTR);
  // With a standard handle closed at start, a new file would take its number and receive console
  // text; keep report files above the standard handles.
  if (handle >= 0 && handle < kFirstNonStandardHandle) {
    const int moved = ::fcntl(handle, F_DUPFD_CLOEXEC, kFirstNonStandardHandle);
    const int movedError = errno;
    ::close(handle);
    handle = moved;
    errno = movedError;
  }
  if (handle > kLargestHandle) {
    ::close(handle);
    errno = EMFILE;
    return -1;
  }
  return handle;
}

// Waits until no other run holds the report, then takes it for this run. A file system without
// locks is used without one.
bool lockReport(int handle) {
  int locked;
  do {
    locked = stoppableWait([&] { return ::flock(handle, LOCK_EX); });
  } while (locked != 0 && errno == EINTR);
  return locked == 0 || errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS;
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
  consoleIn.tie = &consoleOut;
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
}

void createReportFile(TextChannel& channel, std::string_view name) {
  channel = TextChannel{};
  char path[kReportNameMax + 1];
  if (name.size() > kReportNameMax) {
    pendingIoError = failureNumberForErrno(ENAMETOOLONG);
    return;
  }
  std::copy(name.begin(), name.end(), path);
  path[name.size()] = '\0';

  const int handle = openReport(path);
  if (handle < 0) {
    pendingIoError = failureNumberForErrno(errno);
    return;
  }
  channel.handle = static_cast<std::int16_t>(handle);
  channel.mode = ChannelMode::kOutput;
  describeHandle(channel);
  if (!lockReport(handle) || (channel.regularFile && ::ftruncate(handle, 0) != 0)) {
    pendingIoError = failureNumberForErrno(errno);
    ::close(handle);
    channel = TextChannel{};
    return;
  }
  registerReport(channel);
}

void closeChannel(TextChannel& channel) {
  if (channel.mode == ChannelMode::kClosed) return;
  if (channel.mode == ChannelMode::kOutput) {
    flushBuffer(channel);
    if (channel.cutShort) return;  // left open, so that the stop sequence writes the rest out
  }
  if (channel.handle >= kFirstNonStandardHandle && ::close(channel.handle) != 0 && errno != EINTR)
    recordIoFailure(failureNumberForErrno(errno));
  unregisterReport(channel);
  channel.mode = ChannelMode::kClosed;
  channel.handle = -1;
}

std::int16_t flushForStop(TextChannel& channel, StopWrite write) {
  if (channel.mode != ChannelMode::kOutput) return 0;
  return writeOut(channel, write == StopWrite::kWhenReadyNow ? Writer::kBreakStop : Writer::kStop);
}

void flushOpenReportsForStop() {
  for (TextChannel* report : openReports)
    if (report != nullptr) flushForStop(*report, StopWrite::kWaiting);
}

void detail::closeReportsLeftOpen() {
  for (TextChannel*& report : openReports) {
    if (report != nullptr) ::close(report->handle);
    report = nullptr;
  }
}

}  // namespace rc
