// The programs in a real pseudo-terminal, typed at as a user would: the pager waits for Enter,
// lines appear at their line ends, and Ctrl-C ends the run with status 255 at any point.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "program_run.hpp"
#include "text_channel.hpp"

namespace rc::testing {
namespace {

using namespace std::chrono_literals;

constexpr char kCtrlC = 3;
constexpr char kCtrlD = 4;

// A program started on the slave side of a new pseudo-terminal, as the foreground job of its own
// session. Output post-processing and echo are off, so the master reads the program's own bytes.
class TerminalSession {
 public:
  TerminalSession(const std::string& program, const std::filesystem::path& folder) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    ::grantpt(master_);
    ::unlockpt(master_);
    const std::string slaveName = ::ptsname(master_);
    const std::string path = programPath(program).string();
    child_ = ::fork();
    if (child_ == 0) {
      ::setsid();
      const int slave = ::open(slaveName.c_str(), O_RDWR);  // becomes the controlling terminal
      termios settings{};
      ::tcgetattr(slave, &settings);
      settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      ::tcsetattr(slave, TCSANOW, &settings);
      ::dup2(slave, STDIN_FILENO);
      ::dup2(slave, STDOUT_FILENO);
      ::close(master_);
      if (::chdir(folder.c_str()) != 0) ::_exit(127);
      ::signal(SIGINT, SIG_DFL);
      ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~TerminalSession() {
    if (child_ > 0 && !ended_) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    ::close(master_);
  }

  void type(const std::string& keys) {
    EXPECT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Reads until `text` has appeared in the output or `limit` has passed; returns whether it did.
  bool readUntil(const std::string& text, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (output_.find(text, searchedUpTo_) == std::string::npos) {
      if (!readSome(deadline)) return false;
    }
    searchedUpTo_ = output_.find(text, searchedUpTo_) + text.size();
    return true;
  }

  // True when nothing at all arrives within `quiet`.
  bool staysQuiet(std::chrono::milliseconds quiet) {
    const std::size_t before = output_.size();
    readSome(std::chrono::steady_clock::now() + quiet);
    return output_.size() == before;
  }

  // Reads everything up to the end of the program and returns its exit status (-1: a signal).
  int finish() {
    while (readSome(std::chrono::steady_clock::now() + 10s)) {
    }
    int status = 0;
    ::waitpid(child_, &status, 0);
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& output() const { return output_; }

 private:
  bool readSome(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{master_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char block[4096];
    const ssize_t received = ::read(master_, block, sizeof block);
    if (received <= 0) return false;  // EIO once the slave side is closed
    output_.append(block, static_cast<std::size_t>(received));
    return true;
  }

  int master_ = -1;
  pid_t child_ = -1;
  bool ended_ = false;
  std::string output_;
  std::size_t searchedUpTo_ = 0;
};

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
  TextChannel channel;
  openChannelOnHandle(channel, slave, ChannelMode::kOutput);
  EXPECT_TRUE(channel.flushAtLineEnd);
  const auto pending = [&] {
    pollfd ready{master, POLLIN, 0};
    return ::poll(&ready, 1, 100) > 0;
  };
  writeText(channel, "R:100.00 con:100R");
  EXPECT_FALSE(pending());
  writeLineEnd(channel);
  EXPECT_TRUE(pending());
  ::close(slave);
  ::close(master);
}

TEST(Terminal, PromptsShowBeforeEachEntryAndThePagerWaitsForEnter) {
  const std::filesystem::path folder = scratchFolder();
  TerminalSession session("divcalc", folder);
  ASSERT_TRUE(session.readUntil("enter input voltage[V]\r\n"));
  EXPECT_TRUE(session.staysQuiet(200ms));  // waiting for the entry
  session.type("5\n");
  ASSERT_TRUE(session.readUntil("enter output voltage[V]\r\n"));
  session.type("2.5\n0.05\n35\n0.125\n");

  ASSERT_TRUE(session.readUntil("press enter to continue\r\n"));
  EXPECT_TRUE(session.staysQuiet(300ms));  // the pager waits
  EXPECT_EQ(countOf(session.output(), "UpperR"), 23U);
  EXPECT_EQ(session.output().substr(session.output().size() - 25), "press enter to continue\r\n");

  session.type("anything typed here is discarded\n");
  ASSERT_TRUE(session.readUntil("press enter to continue\r\n"));
  EXPECT_EQ(countOf(session.output(), "UpperR"), 46U);
  EXPECT_TRUE(session.staysQuiet(200ms));

  // Ctrl-C at the pager: status 255, no failure report, the report holds all 46 lines.
  session.type(std::string(1, kCtrlC));
  EXPECT_EQ(session.finish(), 255);
  EXPECT_EQ(session.output().find("Runtime error"), std::string::npos);
  const std::string report = readFile(folder / "rcon.txt");
  EXPECT_EQ(countOf(report, "UpperR"), 46U);
  EXPECT_EQ(report.substr(report.size() - 2), "\r\n");
}

TEST(Terminal, CtrlCAtAPromptEndsTheRunWith255) {
  for (const char* program : {"divcalc", "rctime-ratio"}) {
    TerminalSession session(program, scratchFolder());
    ASSERT_TRUE(session.readUntil("\r\n"));
    session.type("1\n");
    ASSERT_TRUE(session.readUntil("\r\n"));
    session.type(std::string(1, kCtrlC));
    EXPECT_EQ(session.finish(), 255) << program;
    EXPECT_EQ(session.output().find("Runtime error"), std::string::npos);
  }
}

TEST(Terminal, CtrlCDuringLongOutputEndsTheRunPromptlyAndKeepsTheReport) {
  const std::filesystem::path folder = scratchFolder();
  TerminalSession session("divcalc", folder);
  // Ctrl-D ends the input, so the pager no longer waits and the 210,000 result lines stream out.
  session.type("12\n3.3\n1\n35\n1\n");
  session.type(std::string(1, kCtrlD));
  ASSERT_TRUE(session.readUntil("press enter to continue\r\n"));
  ASSERT_TRUE(session.readUntil("press enter to continue\r\n"));
  session.type(std::string(1, kCtrlC));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(session.finish(), 255);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(session.output().find("Runtime error"), std::string::npos);
  const std::string report = readFile(folder / "rcon.txt");
  EXPECT_EQ(report.substr(report.size() - 2), "\r\n");
  EXPECT_LT(countOf(report, "UpperR"), 200000U);
  EXPECT_GE(countOf(report, "UpperR") + 1, countOf(session.output(), "UpperR"));
}

}  // namespace
}  // namespace rc::testing
