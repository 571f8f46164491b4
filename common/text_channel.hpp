// TextChannel: the buffered byte stream behind the console and every report file.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace rc {

inline constexpr std::uint16_t kChannelBufferBytes = 128;

enum class ChannelMode : std::uint8_t { kClosed, kInput, kOutput };

struct TextChannel {
  std::int16_t handle = -1;
  ChannelMode mode = ChannelMode::kClosed;
  std::array<unsigned char, kChannelBufferBytes> buffer{};
  std::uint16_t position = 0;   // next byte to hand out (input) or to store (output)
  std::uint16_t fill = 0;       // input: bytes that the last read delivered
  std::uint16_t written = 0;    // output: bytes of the buffer already handed to the system
  bool flushAtLineEnd = false;  // output to a terminal or other character device
  bool regularFile = false;     // output: a short write means the medium is full
  bool inputEnded = false;      // input: the end was met; it is never read again
  bool cutShort = false;        // output: a write gave way to a stop request; nothing more is stored
  TextChannel* tie = nullptr;   // input: output channel written out before each blocking read
};

extern TextChannel consoleIn;
extern TextChannel consoleOut;

// Opens consoleIn on standard input and consoleOut on standard output, the input tied to the
// output so that a prompt is visible before the program waits for its answer.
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

// Creates or empties the file `name` and opens the channel on it for output. The file is locked
// for the run before it is emptied, so that a second run in the same folder waits instead of
// writing into a report that is still being written. A failure is recorded, never reported: the
// caller asks takeIoError.
void createReportFile(TextChannel& channel, std::string_view name);

// Writes out what the buffer holds and closes the handle (the standard handles stay open).
// The channel is closed afterwards even when a step failed.
void closeChannel(TextChannel& channel);

// How the stop sequence writes to a pipe or a terminal: waiting until it takes the bytes (a
// signal during the wait gives up), or, at a break request, only as far as it takes them now.
enum class StopWrite : std::uint8_t { kWaiting, kWhenReadyNow };

// For the stop sequence, which runs at any point of the flow and in signal handlers: write out
// what the channel holds from where its last write ended, ignoring failures and stop requests.
// Returns the failure number of the write, 0 when it succeeded or was given up.
std::int16_t flushForStop(TextChannel& channel, StopWrite write);
// The same for every report channel that is open.
void flushOpenReportsForStop();

namespace detail {
// For a harness that runs whole programs in one process (the fuzzer): closes the report handles
// that a stopped run left open to the end of the process.
void closeReportsLeftOpen();
}  // namespace detail

}  // namespace rc
