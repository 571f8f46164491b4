// Runs one of the real programs (the three calculators and compcalc) as a user would, in a scratch
// working folder of its own: either to its end with standard input from a file (runProgram,
// runCompcalc), or started in the background with its console on pipes or a pseudo-terminal, so
// that a test can type, read, signal and wait (StartedProgram). Standard input, output and error
// are kept in a scratch folder apart, so the working folder holds only what the program left.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rc::testing {

using namespace std::chrono_literals;

// How long any wait for an event lasts before the test fails instead of hanging: far above what
// any awaited event takes, on a loaded machine and in a sanitizer build too.
inline constexpr std::chrono::milliseconds kPatience = 60s;

// Whether this build runs under AddressSanitizer, whose shadow memory needs far more address space
// than the limits some tests set, and which holds freed memory back.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

struct ProgramRun {
  std::string console;  // everything the program wrote on standard output
  std::string errors;   // what it wrote on standard error, when that was captured
  int exitStatus = -1;  // -1 when it was ended by a signal
  int signalNumber = 0;
  std::filesystem::path folder;  // the working folder, with the report files the run left

  std::string report(const std::string& name) const;
};

// Where the built programs are (the build folder, passed in by CMake).
std::filesystem::path programPath(const std::string& name);

// A fresh, empty scratch folder.
std::filesystem::path scratchFolder();

struct RunOptions {
  std::vector<std::string> arguments;  // after the program's name
  std::filesystem::path folder;        // empty: a fresh scratch folder
  std::string standardOutput;          // empty: a file that is captured; otherwise a path such as /dev/full
  bool closeStandardOutput = false;
  long fileSizeLimitBytes = -1;      // RLIMIT_FSIZE, with SIGXFSZ left at its default
  long addressSpaceLimitBytes = -1;  // RLIMIT_AS
  bool captureErrors = false;        // otherwise standard error is the test's own
  // 0 or more: standard output is a pipe whose reader takes at least this many bytes, then goes away.
  long pipeReadLimit = -1;
};

ProgramRun runProgram(const std::string& name, const std::string& input, const RunOptions& options = {});

// compcalc, which takes its request as arguments, with standard error captured.
ProgramRun runCompcalc(const std::vector<std::string>& arguments, const std::string& input = "",
                       RunOptions options = {});

// Waits until `condition` holds, looking every millisecond; false when `limit` passed first.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = kPatience);

// What a standard handle of a started program is connected to. kTerminal puts standard input and
// output on the slave side of one new pseudo-terminal (echo and output processing off, so the master
// reads the program's own bytes), which becomes the controlling terminal of the program's session.
enum class Stream : std::uint8_t { kFile, kPipe, kTerminal, kClosed };

struct StartOptions {
  std::vector<std::string> arguments;  // after the program's name
  std::filesystem::path folder;        // empty: a fresh scratch folder
  std::string input;                   // the content of standard input when it is a file
  Stream standardInput = Stream::kFile;
  Stream standardOutput = Stream::kFile;
  std::string outputPath;         // a file standard output goes to; empty: one in the folder that is captured
  bool nonBlockingInput = false;  // O_NONBLOCK on the open file description, set before the start
  bool nonBlockingOutput = false;
  int pipeCapacity = 0;              // bytes a pipe holds; 0: the system's default
  long fileSizeLimitBytes = -1;      // RLIMIT_FSIZE, with SIGXFSZ left at its default
  long addressSpaceLimitBytes = -1;  // RLIMIT_AS
  int openHandlesBelow = 0;          // the program inherits handles 3 .. openHandlesBelow-1, all open
  bool captureErrors = false;        // otherwise standard error is the test's own
  // The test traces the program and holds it at its start until runUntilSystemCall.
  bool traced = false;
};

// A system call a traced program is about to make.
struct SystemCall {
  long number = -1;
  std::array<std::uint64_t, 6> arguments{};
};

struct Ending {
  int exitStatus = -1;  // -1 when it was ended by a signal
  int signalNumber = 0;
  friend bool operator==(const Ending&, const Ending&) = default;
  friend void PrintTo(const Ending& ending, std::ostream* out);
};
inline Ending exitedWith(int status) {
  return {status, 0};
}
inline Ending endedBy(int signalNumber) {
  return {-1, signalNumber};
}

// A calculator running in the background. Every wait has a deadline and reports whether the event
// came; the destructor kills a program that is still running.
class StartedProgram {
 public:
  StartedProgram(const std::string& name, const StartOptions& options);
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  std::string report(const std::string& name) const;

  // Writes to standard input (a pipe or the terminal's master side).
  void type(std::string_view keys);
  // Ends standard input: closes the pipe, or types Ctrl-D on the terminal.
  void endInput();

  // Reads the console side (a pipe or the terminal) until `done` holds for what was read so far.
  bool readUntil(const std::function<bool(const std::string&)>& done,
                 std::chrono::milliseconds limit = kPatience);
  // Reads until `text` appears after the place where the last wait for a text found its text.
  bool readUntil(std::string_view text, std::chrono::milliseconds limit = kPatience);
  // Reads what the console side holds now, without waiting.
  void readAvailable();
  // Closes the test's side of the console: a reader that goes away, or a terminal that is hung up.
  void closeConsole();

  // Waits, without reading the console, until the program sleeps inside a system call: `number`,
  // or any when it is -1 (it waits for input, for a full output, for a file or a lock).
  bool waitUntilBlocked(long number = -1, std::chrono::milliseconds limit = kPatience);

  // Runs a traced program on until its main thread is about to make a system call that `wanted`
  // holds for, and holds it stopped there, so that a test acts at that very point; false when it
  // ended or the limit passed first.
  bool runUntilSystemCall(const std::function<bool(const SystemCall&)>& wanted,
                          std::chrono::milliseconds limit = kPatience);
  // Lets a traced program go on untraced; a signal sent while it was held comes now.
  void release();
  // The file that the program's handle `number` is open on.
  std::filesystem::path openFile(int number) const;

  // How often the program has gone to sleep in the kernel so far; -1 once it has ended. A change
  // shows that something woke it and it went on.
  long timesAsleep() const;

  void signal(int number);

  // Waits for the end without reading the console, so that a full pipe stays full.
  bool endsWithin(std::chrono::milliseconds limit = kPatience);
  // Reads the console side to its end and waits for the end of the program.
  bool finish(std::chrono::milliseconds limit = kPatience);
  const Ending& ending() const { return ending_; }

  // Everything the program wrote on standard output: what was read from the pipe or terminal, or
  // the content of the captured file.
  std::string console() const;
  // What the program wrote on standard error; empty unless it was captured.
  std::string errors() const;

 private:
  bool readSome(std::chrono::steady_clock::time_point deadline);
  bool reapIfEnded();

  std::filesystem::path folder_;
  std::filesystem::path capturedOutput_;  // the file standard output goes to, when it is captured
  std::filesystem::path capturedErrors_;  // likewise for standard error
  pid_t child_ = -1;
  int processHandle_ = -1;  // a pidfd, readable once the program has ended
  int inputSide_ = -1;      // the pipe into standard input, or the terminal's master
  int consoleSide_ = -1;    // the pipe out of standard output, or the terminal's master
  bool traced_ = false;
  bool ended_ = false;
  Ending ending_;
  std::string console_;
  std::size_t searchedUpTo_ = 0;
};

// The failure position differs between builds; transcripts compare with it masked.
std::string maskFailurePosition(std::string text);

std::string readFile(const std::filesystem::path& path);
std::string readGolden(const std::string& name);

// For EXPECT_TRUE: `actual` equals `expected`, or is a prefix of it; a failure names the first line
// where they part, with its number, both versions, and the sizes.
::testing::AssertionResult sameText(const std::string& actual, const std::string& expected);
::testing::AssertionResult prefixOf(const std::string& actual, const std::string& complete);

// Compares `actual` with the golden file `name` in the test's golden folder (tests/golden, or
// tests/compcalc/golden for compcalc's tests), or rewrites the golden file when RC_UPDATE_GOLDEN is
// set in the environment.
void expectGolden(const std::string& name, const std::string& actual);

// The lines of a CR LF text, without their line ends.
std::vector<std::string> crlfLines(const std::string& text);

}  // namespace rc::testing
