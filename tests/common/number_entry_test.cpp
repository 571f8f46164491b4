/*
 * Drives number entry over a real pipe and checks which bytes an entry consumes, what value it
 * gives and which failure it leaves pending. Each test feeds its whole input first and then reads
 * from it; the channel carries the read position from one entry to the next, and the shared
 * pendingIoError holds a failure until it is taken.
 */
#include "number_entry.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "io_failure.hpp"
#include "number_text.hpp"
#include "number_value.hpp"

namespace rc {
namespace {

// Feeds `bytes` to an input channel through a pipe, as standard input would.
class InputChannel : public ::testing::Test {
 protected:
  void feed(const std::string& bytes) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // The write comes before any read, so the bytes must fit the pipe's buffer or it would block.
    // Closing the write end afterwards is what lets the reader see the end of input.
    ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(ends[1]);
    openChannelOnHandle(channel, ends[0], ChannelMode::kInput);
    pendingIoError = 0;
  }
  void TearDown() override {
    ::close(channel.handle);
    pendingIoError = 0;
  }
  // readNumber then skipLine, as every entry does.
  Extended entry() {
    const Extended value = readNumber(channel);
    skipLine(channel);
    return value;
  }
  TextChannel channel;
};

TEST_F(InputChannel, EachLineEndEndsAnEntry) {
  for (const char* input :
       {"12 volts\r\n5 3\r\n7\r\n", "12 volts\n5 3\n7\n", "12 volts\r5 3\r7\r", "12\n\r\n\n5\r\n7"}) {
    feed(input);
    EXPECT_EQ(entry(), 12) << input;
    EXPECT_EQ(entry(), 5) << input;
    EXPECT_EQ(entry(), 7) << input;
    EXPECT_EQ(pendingIoError, 0);
  }
}

TEST_F(InputChannel, BlankLinesAndControlBytesArePassedOver) {
  // The explicit length keeps the zero bytes, where a plain literal would be cut off.
  feed(std::string("\r\n \t\r\n\n\0\0 42 \r\n", 14));
  EXPECT_EQ(entry(), 42);
}

TEST_F(InputChannel, EndOfInputGivesZeroForEveryEntry) {
  feed("3");
  EXPECT_EQ(entry(), 3);
  EXPECT_EQ(entry(), 0);
  EXPECT_EQ(entry(), 0);
  EXPECT_EQ(pendingIoError, 0);
}

TEST_F(InputChannel, EndOfTextMarkStaysUnread) {
  // The literal is split because \x1a5 would read as one longer hex escape.
  feed(
      "4\r\n\x1a"
      "5\r\n");
  EXPECT_EQ(entry(), 4);
  EXPECT_EQ(entry(), 0);
  EXPECT_EQ(entry(), 0);
  EXPECT_EQ(peekByte(channel), 26);
}

TEST_F(InputChannel, EndOfTextMarkEndsANumberText) {
  feed("6\x1a\r\n");
  EXPECT_EQ(entry(), 6);
  EXPECT_EQ(entry(), 0);
}

TEST_F(InputChannel, InvalidTextSetsFailure106AndStopsReading) {
  feed("35k\r\n5\r\n");
  EXPECT_EQ(entry(), 0);
  EXPECT_EQ(pendingIoError, 106);
  EXPECT_EQ(entry(), 0);  // nothing is read while the failure is pending
  // Taking the failure clears it, and the line with 5 is still there to be read.
  EXPECT_EQ(takeIoError(), 106);
  EXPECT_EQ(entry(), 5);
}

TEST_F(InputChannel, OnlyTheFirst64BytesFormTheNumber) {
  feed(std::string(70, '1') + "\r\n8\r\n");
  const std::string first64(64, '1');
  // The other six digits are skipped with the rest of their line.
  EXPECT_EQ(entry(), *numberValue(*scanNumberText(first64)));
  EXPECT_EQ(entry(), 8);
}

TEST_F(InputChannel, CrLfSplitAcrossTwoReadsIsOneLineEnd) {
  // The CR is the 128th byte, so the LF arrives with the next read.
  feed("1" + std::string(126, ' ') + "\r" + "\n2\r\n");
  EXPECT_EQ(entry(), 1);
  EXPECT_EQ(entry(), 2);
}

TEST_F(InputChannel, AFailedReadIsTheEndOfInputAndPending) {
  feed("");
  ::close(channel.handle);  // reading a closed handle fails with EBADF
  EXPECT_EQ(readNumber(channel), 0);
  EXPECT_EQ(pendingIoError, 9);
  // Keeps TearDown from closing the same handle number a second time.
  channel.handle = -1;
}

}  // namespace
}  // namespace rc
