#include "number_entry.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "io_failure.hpp"

namespace rc {
namespace {

struct ValidText {
  const char* text;
  Extended value;
};

TEST(NumberText, ValidTextsHaveTheirValue) {
  const ValidText cases[] = {
      {"12", 12},          {"+12", 12},          {"-3.3", -3.3L},
      {"5.", 5},           {".5", 0.5L},         {"1e3", 1000},
      {"1E+03", 1000},     {"2.5e-1", 0.25L},    {".", 0},
      {"007", 7},          {"1e39", 1e39L},      {"0e4998", 0},
      {"1e4932", 1e4932L}, {".e5", 0},           {"12345678901234567890", 12345678901234567890.0L},
      {"0.1", 0.1L},       {"1e-3", 0.001L},     {"1e0004", 10000},
      {"1e-0004998", 0},   {"-1.5E-2", -0.015L},
  };
  for (const ValidText& c : cases) {
    const std::optional<Extended> value = parseNumberText(c.text);
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_EQ(*value, c.value) << c.text;
  }
}

TEST(NumberText, TinyValuesBecomeDenormalSingles) {
  EXPECT_EQ(static_cast<float>(*parseNumberText("1e-40")), 1e-40F);
  EXPECT_EQ(*parseNumberText("1e-4990"), 0);
}

TEST(NumberText, MinusZeroIsNegativeZero) {
  for (const char* text : {"-0", "-.", "-0e5", "-0.000"}) {
    const std::optional<Extended> value = parseNumberText(text);
    ASSERT_TRUE(value.has_value()) << text;
    EXPECT_EQ(*value, 0) << text;
    EXPECT_TRUE(std::signbit(*value)) << text;
  }
}

TEST(NumberText, TextsOutsideTheSyntaxOrRangeAreInvalid) {
  for (const char* text : {"35k",      "1,5", "0x10", "12V",    "1e",     "1e+",     "E5",
                           "+",        "-",   "",     "1e4999", "0e4999", "1e-4999", "1e0004998",
                           "1.2e4932", "--1", "1..2", "1e5.",   "e",      "+-1",     "1e99999999999"}) {
    EXPECT_FALSE(parseNumberText(text).has_value()) << text;
  }
}

// Feeds `bytes` to an input channel through a pipe, as standard input would.
class InputChannel : public ::testing::Test {
 protected:
  void feed(const std::string& bytes) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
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
  EXPECT_EQ(takeIoError(), 106);
  EXPECT_EQ(entry(), 5);
}

TEST_F(InputChannel, OnlyTheFirst64BytesFormTheNumber) {
  feed(std::string(70, '1') + "\r\n8\r\n");
  EXPECT_EQ(entry(), *parseNumberText(std::string(64, '1')));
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
  channel.handle = -1;
}

}  // namespace
}  // namespace rc
