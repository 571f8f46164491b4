// TextChannel: the buffered byte stream behind the console and every report file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace rc {

inline constexpr std::uint16_t kChannelBufferBytes = 128;

enum class ChannelMode : std::uint8_t { kClosed, kInput, kOutput };

struct TextChannel {
  std::int16_t handle = -1;
  ChannelMode mode = ChannelMode::kClosed;
  std::string name;  // empty for the console channels
  std::array<unsigned char, kChannelBufferBytes> buffer{};
  std::uint16_t position = 0;   // next byte to hand out (input) or to store (output)
  std::uint16_t fill = 0;       // input: bytes that the last read delivered
  bool flushAtLineEnd = false;  // output to a terminal or other character device
  bool regularFile = false;     // output: a short write means the medium is full
  bool inputEnded = false;      // input: the end was met; it is never read again
};

extern TextChannel consoleIn;
extern TextChannel consoleOut;

// Opens consoleIn on standard input and consoleOut on standard output.
void openConsole();

// Opens `channel` for input or output on an already open handle (used by openConsole and tests).
void openChannelOnHandle(TextChannel& channel, int handle, ChannelMode mode);

// Next input byte without consuming it, or -1 at the end of input (or after a failed read, which
// records its failure). Refills the buffer with one read when it is used up.
int peekByte(TextChannel& channel);
inline void consumeByte(TextChannel& channel) {
  ++channel.position;
}

void writeText(TextChannel& channel, std::string_view text);
// Stores CR LF; a channel with flushAtLineEnd then writes out its buffer.
void writeLineEnd(TextChannel& channel);

// Creates or empties the file `name` and opens the channel on it for output. A failure is
// recorded, never reported: the caller asks takeIoError.
void createReportFile(TextChannel& channel, std::string_view name);

// Writes out what the buffer holds and closes the handle (the standard handles stay open).
// The channel is closed afterwards even when a step failed.
void closeChannel(TextChannel& channel);

// Writes out the buffer of an output channel whatever is pending, ignoring failures; for the
// stop sequence. Returns the failure number of the write, 0 when it succeeded.
std::int16_t flushForStop(TextChannel& channel);

// Report channels that are open now, so that a stop can write out what they hold.
inline constexpr int kMaxOpenReports = 4;
extern TextChannel* openReports[kMaxOpenReports];

}  // namespace rc
