// The programs in a real pseudo-terminal, typed at as a user would: the pager waits for Enter,
// lines appear at their line ends, and Ctrl-C ends the run with status 255 at any point.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "program_run.hpp"
#include "text_channel.hpp"

namespace rc::testing {
namespace {

constexpr char kCtrlC = 3;

// A program on a new pseudo-terminal, as the foreground job of its own session.
StartOptions onTerminal(const std::filesystem::path& folder) {
  StartOptions options;
  options.folder = folder;
  options.standardInput = options.standardOutput = Stream::kTerminal;
  return options;
}

std::size_t countOf(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
    ++count;
  return count;
}

// On a terminal the console writes each line out at its line end, not in 128-byte blocks.
TEST(Terminal, ALineAppearsAtItsLineEnd) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ::grantpt(master);
  ::unlockpt(master);
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  termios settings{};
  ::tcgetattr(slave, &settings);
  ::cfmakeraw(&settings);
  ::tcsetattr(slave, TCSANOW, &settings);
  TextChannel channel;
  openChannelOnHandle(channel, slave, ChannelMode::kOutput);
  EXPECT_TRUE(channel.flushAtLineEnd);
  std::string shown;
  const auto readUntilLineEnd = [&] {
    char block[256];
    pollfd ready{master, POLLIN, 0};
    while (shown.find('\n') == std::string::npos && ::poll(&ready, 1, 10000) > 0) {
      const ssize_t received = ::read(master, block, sizeof block);
      if (received <= 0) break;
      shown.append(block, static_cast<std::size_t>(received));
    }
  };
  writeText(channel, "R:100.00 con:100R");
  // A line written straight to the terminal overtakes the text the channel still holds.
  ASSERT_EQ(::write(slave, "-\r\n", 3), 3);
  readUntilLineEnd();
  EXPECT_EQ(shown, "-\r\n");
  shown.clear();
  writeLineEnd(channel);
  readUntilLineEnd();
  EXPECT_EQ(shown, "R:100.00 con:100R\r\n");
  ::close(slave);
  ::close(master);
}

// The program waits in a read, and everything it wrote before is on the terminal already.
void expectWaitingFor(StartedProgram& session, const std::string& lastText) {
  ASSERT_TRUE(session.waitUntilBlocked(SYS_read));
  session.readAvailable();
  const std::string shown = session.console();
  ASSERT_GE(shown.size(), lastText.size());
  EXPECT_EQ(shown.substr(shown.size() - lastText.size()), lastText);
}

TEST(Terminal, PromptsShowBeforeEachEntryAndThePagerWaitsForEnter) {
  const std::filesystem::path folder = scratchFolder();
  StartedProgram session("divcalc", onTerminal(folder));
  ASSERT_TRUE(session.readUntil("enter input voltage[V]\r\n"));
  expectWaitingFor(session, "enter input voltage[V]\r\n");
  session.type("5\n");
  ASSERT_TRUE(session.readUntil("enter output voltage[V]\r\n"));
  session.type("2.5\n0.05\n35\n0.125\n");

  ASSERT_TRUE(session.readUntil("press enter to continue\r\n"));
  expectWaitingFor(session, "press enter to continue\r\n");
  EXPECT_EQ(countOf(session.console(), "UpperR"), 23U);

  session.type("anything typed here is discarded\n");
  ASSERT_TRUE(session.readUntil("press enter to continue\r\n"));
  expectWaitingFor(session, "press enter to continue\r\n");
  EXPECT_EQ(countOf(session.console(), "UpperR"), 46U);

  // Ctrl-C at the pager: status 255, no failure report, the report holds all 46 lines.
  session.type(std::string(1, kCtrlC));
  ASSERT_TRUE(session.finish());
  EXPECT_EQ(session.ending(), exitedWith(255));
  EXPECT_EQ(session.console().find("Runtime error"), std::string::npos);
  const std::string report = readFile(folder / "rcon.txt");
  EXPECT_EQ(countOf(report, "UpperR"), 46U);
  EXPECT_TRUE(report.ends_with("\r\n"));
}

TEST(Terminal, CtrlCAtAPromptEndsTheRunWith255) {
  for (const char* program : {"divcalc", "rctime-ratio"}) {
    StartedProgram session(program, onTerminal(scratchFolder()));
    ASSERT_TRUE(session.readUntil("\r\n"));
    session.type("1\n");
    ASSERT_TRUE(session.readUntil("\r\n"));
    session.type(std::string(1, kCtrlC));
    ASSERT_TRUE(session.finish());
    EXPECT_EQ(session.ending(), exitedWith(255)) << program;
    EXPECT_EQ(session.console().find("Runtime error"), std::string::npos);
  }
}

TEST(Terminal, CtrlCDuringLongOutputEndsTheRunPromptlyAndKeepsTheReport) {
  const std::filesystem::path folder = scratchFolder();
  StartedProgram session("divcalc", onTerminal(folder));
  // Ctrl-D ends the input, so the pager no longer waits and the 210,000 result lines stream out.
  session.type("12\n3.3\n1\n35\n1\n");
  session.endInput();
  ASSERT_TRUE(session.readUntil("press enter to continue\r\n"));
  ASSERT_TRUE(session.readUntil("press enter to continue\r\n"));
  session.type(std::string(1, kCtrlC));
  // Promptly: the report stops short of the whole run's lines, whatever the time the stop took.
  ASSERT_TRUE(session.finish());
  EXPECT_EQ(session.ending(), exitedWith(255));
  EXPECT_EQ(session.console().find("Runtime error"), std::string::npos);
  const std::string report = readFile(folder / "rcon.txt");
  EXPECT_TRUE(report.ends_with("\r\n"));
  EXPECT_LT(countOf(report, "UpperR"), 200000U);
  EXPECT_GE(countOf(report, "UpperR") + 1, countOf(session.console(), "UpperR"));
}

}  // namespace
}  // namespace rc::testing
