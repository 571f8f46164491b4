/*
 * Checks the text of a failure report and what reaches the console and the open report files when
 * a process ends through failureStop or halt. Those calls end the process, so each stop runs in a
 * forked child that opens consoleOut on the write end of a pipe. The parent judges from outside,
 * by the bytes in the pipe, the exit status or the report file on disk.
 */
#include "run_stop.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "text_channel.hpp"

namespace rc {
namespace {

std::string report(int failureNumber, std::uint32_t position) {
  char text[kFailureReportBytes];
  // The returned length bounds the string, so no terminator is needed in the buffer.
  return std::string(text, static_cast<std::size_t>(formatFailureReport(failureNumber, position, text)));
}

TEST(FailureReport, HasThreeDigitsAndTwoHexGroups) {
  EXPECT_EQ(report(5, 0x12AB), "Runtime error 005 at 0000:12AB.\r\n");
  // The upper 16 bits of the position stand before the colon and the lower 16 after it.
  EXPECT_EQ(report(200, 0x0001FFFF), "Runtime error 200 at 0001:FFFF.\r\n");
  EXPECT_EQ(report(32, 0xDEADBEEF), "Runtime error 032 at DEAD:BEEF.\r\n");
}

// Runs `body` in a child process whose console goes into a pipe; returns what the child wrote
// and sets its exit status.
template <typename Body>
std::string consoleOfChild(Body body, int& exitStatus) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    openChannelOnHandle(consoleOut, ends[1], ChannelMode::kOutput);
    // The body has to end the process itself. If it returns, status 99 fails the caller's check,
    // and _exit keeps the child from running on into the remaining tests.
    body();
    ::_exit(99);
  }
  ::close(ends[1]);
  std::string console;
  char block[256];
  // read gives 0 only when no write end is open, so the parent has to close its own copy before
  // this loop. Draining the pipe before waitpid keeps a child with much output from blocking on a
  // full pipe.
  for (ssize_t received; (received = ::read(ends[0], block, sizeof block)) > 0;)
    console.append(block, static_cast<std::size_t>(received));
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal gives -1, which no exit status can equal.
  exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return console;
}

TEST(StopSequence, BufferedConsoleTextComesFirstAndTheReportFollowsOnItsLine) {
  int exitStatus = 0;
  const std::string console = consoleOfChild(
      [] {
        writeText(consoleOut, "no line end yet");
        failureStop(5);
      },
      exitStatus);
  EXPECT_EQ(exitStatus, 5);
  ASSERT_EQ(console.size(), 15U + 33U);
  // The 36 characters are the 15 of buffered text and the 21 up to the position. The nine position
  // characters that follow are not compared, only the last three.
  EXPECT_EQ(console.substr(0, 36), "no line end yetRuntime error 005 at ");
  EXPECT_EQ(console.substr(console.size() - 3), ".\r\n");
}

TEST(StopSequence, OpenReportsKeepTheirBufferedLinesAtEveryStop) {
  const std::string path = ::testing::TempDir() + "stop_sequence_report.txt";
  for (const int exitStatus : {1, kBreakExitStatus, 200}) {
    int status = 0;
    consoleOfChild(
        [&] {
          TextChannel report;
          createReportFile(report, path);
          writeText(report, "a line written before the stop");
          writeLineEnd(report);
          // Status 200 leaves through failureStop, the other two through halt, and the same file
          // check covers both ways.
          if (exitStatus == 200) failureStop(200);
          halt(exitStatus);
        },
        status);
    EXPECT_EQ(status, exitStatus);
    std::ifstream file(path, std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_EQ(content, "a line written before the stop\r\n") << exitStatus;
  }
}

TEST(StopSequence, WritesTheReportsBeforeAConsoleThatNobodyReads) {
  const std::string path = ::testing::TempDir() + "stop_sequence_blocked_console.txt";
  // A file left by an earlier run would satisfy the polling below at once.
  std::remove(path.c_str());
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // Fill the pipe, so that the console's last block cannot be written.
  ASSERT_EQ(::fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  const std::string filler(4096, 'x');
  while (::write(ends[1], filler.data(), filler.size()) > 0) {
  }
  // Blocking mode returns so that the child's console write waits instead of failing with EAGAIN.
  ASSERT_EQ(::fcntl(ends[1], F_SETFL, 0), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    openChannelOnHandle(consoleOut, ends[1], ChannelMode::kOutput);
    TextChannel report;
    createReportFile(report, path);
    writeText(consoleOut, "console text that has to wait");
    writeText(report, "a report line");
    writeLineEnd(report);
    halt(kBreakExitStatus);
  }
  std::string content;
  // The child is expected to hang on the full pipe, so its exit cannot be awaited. The file is
  // polled up to 500 times at 10 ms, about 5 s, before the child is killed.
  for (int waited = 0; waited < 500 && content.empty(); ++waited) {
    ::usleep(10000);
    std::ifstream file(path, std::ios::binary);
    content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ends[0]);
  ::close(ends[1]);
  EXPECT_EQ(content, "a report line\r\n");
}

}  // namespace
}  // namespace rc
