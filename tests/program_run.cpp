/*
 * Starts the programs under test as child processes, feeds their input, collects their output and
 * compares texts with golden files. The StartedProgram constructor prepares handles, forks and
 * execs; the test then drives the run through the typing, reading, waiting and tracing methods,
 * and runProgram packs a whole run into one call. Console reads go through readSome, which appends
 * to console_, and the waits carry a deadline on the steady clock. ended_ records that the child
 * has been reaped, which decides whether its process number may still be signalled or waited for,
 * so the methods that reap set it together with ending_.
 */
#include "program_run.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace rc::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Binary mode keeps carriage returns as they are. A file that cannot be opened gives an empty
// string, not an error, so a caller that must tell a missing file from an empty one has to check
// for it separately, as expectGolden does.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string readGolden(const std::string& name) {
  return readFile(fs::path(RC_GOLDEN_DIR) / name);
}

std::string ProgramRun::report(const std::string& name) const {
  return readFile(folder / name);
}

fs::path programPath(const std::string& name) {
  return fs::path(RC_PROGRAM_DIR) / name;
}

// GoogleTest finds this by its name and argument type and uses it to print an Ending in failed
// expectations. The signal number decides the wording: zero means that no signal ended the
// program, so the exit status is the part that counts.
void PrintTo(const Ending& ending, std::ostream* out) {
  if (ending.signalNumber != 0)
    *out << "ended by signal " << ending.signalNumber;
  else
    *out << "exit status " << ending.exitStatus;
}

namespace {

// Removes the scratch folders of this test process when it ends.
struct ScratchFolders {
  std::vector<fs::path> made;
  ~ScratchFolders() {
    std::error_code ignored;
    // The overload with an error code reports a failed removal there instead of throwing; an
    // exception leaving a destructor would terminate the test process.
    for (const fs::path& folder : made) fs::remove_all(folder, ignored);
  }
};

ScratchFolders scratchFolders;

// Clamped at zero because poll takes a negative timeout as "wait without end". A deadline 5 ms in
// the past therefore gives 0, a look without waiting.
int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<long>(left.count(), 0));
}

// In the started child, before exec: a failed step ends the child with 127, which the test sees.
void orExit(bool succeeded) {
  // _exit skips destructors and exit handlers. The child has a copy of scratchFolders from the
  // fork, and a normal exit would remove the folders that the test is still using.
  if (!succeeded) ::_exit(127);
}

// Soft and hard limit get the same value, so an unprivileged program cannot raise its limit again
// after the exec.
void setLimit(int resource, rlim_t value) {
  const rlimit limit{value, value};
  orExit(::setrlimit(resource, &limit) == 0);
}

void makeNonBlocking(int handle) {
  orExit(::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) | O_NONBLOCK) == 0);
}

// Opens the slave side of a new terminal with echo and output processing off; Ctrl-C does not
// discard the output still on its way to the master. The test sets it up before the start, so that
// keys typed at once are not echoed.
int openConfiguredSlave(const std::string& slaveName) {
  const int slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios settings{};
  EXPECT_EQ(::tcgetattr(slave, &settings), 0);
  // With echo on, typed keys would come back mixed into the console text. With output processing
  // on, the terminal would put a carriage return before each newline, and "\r\n" from the program
  // would arrive as "\r\r\n". Line input and the signal keys are left as they were, which Ctrl-D
  // and Ctrl-C depend on.
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  settings.c_lflag |= NOFLSH;
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  EXPECT_EQ(::tcsetattr(slave, TCSANOW, &settings), 0);
  return slave;
}

// In the started child: the slave side becomes the controlling terminal of a new session.
int openControllingTerminal(const std::string& slaveName) {
  // setsid fails for a process group leader, which a freshly forked child is not. The new session
  // has no terminal, so the open below, without O_NOCTTY, makes the slave side its controlling
  // terminal; only then does a typed Ctrl-C become a SIGINT for the program.
  orExit(::setsid() >= 0);
  const int slave = ::open(slaveName.c_str(), O_RDWR);
  orExit(slave >= 0);
  return slave;
}

// Makes text readable in a failure message, on one line and cut after 200 bytes. A byte outside
// printable ASCII becomes two hex digits: 27 has the high half 1 and the low half 11, which gives
// \x1B.
std::string escaped(std::string_view text) {
  std::string shown;
  for (const char c : text.substr(0, 200)) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c >= ' ' && c <= '~') {
      shown += c;
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      // Through unsigned char, since a negative char would make the shifted value a negative index
      // into kHex.
      const auto byte = static_cast<unsigned char>(c);
      shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
    }
  }
  return text.size() > 200 ? shown + "..." : shown;
}

// The line of `text` that holds byte `at`, with its line end.
std::string_view lineAround(std::string_view text, std::size_t at) {
  // Position 0 is handled apart because at - 1 would wrap round. The search starts before `at`, so
  // a newline counts to the line it ends: in "ab\ncd\n" with at 4, start is 3 and end is 5, which
  // gives "cd\n". `at` may also equal the size of the text, as it does when one text is the
  // beginning of the other.
  const std::size_t start = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;  // npos + 1 is 0
  const std::size_t end = text.find('\n', at);
  return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end + 1 - start);
}

}  // namespace

// The process number keeps test processes that run side by side apart, and the counter keeps the
// folders of one process apart, as in rc-test-4242-0 and rc-test-4242-1. Removing the folder first
// clears what an earlier process with the same number may have left.
fs::path scratchFolder() {
  static std::atomic<int> next{0};
  const fs::path folder =
      fs::temp_directory_path() / ("rc-test-" + std::to_string(::getpid()) + "-" + std::to_string(next++));
  fs::remove_all(folder);
  fs::create_directories(folder);
  scratchFolders.made.push_back(folder);
  return folder;
}

StartedProgram::StartedProgram(const std::string& name, const StartOptions& options)
    : folder_(options.folder.empty() ? scratchFolder() : options.folder) {
  const bool terminal =
      options.standardInput == Stream::kTerminal || options.standardOutput == Stream::kTerminal;
  EXPECT_TRUE(!terminal || options.standardInput == options.standardOutput)
      << "a terminal takes both handles";
  // Outside the working folder, which may be shared by programs that run at once.
  const fs::path standardFiles = scratchFolder();
  const fs::path inputPath = standardFiles / "stdin";
  // A set capturedOutput_ tells console() to read this file. With a pipe, a terminal or a path
  // given by the caller it stays empty, and console() returns console_ instead.
  if (options.standardOutput == Stream::kFile && options.outputPath.empty())
    capturedOutput_ = standardFiles / "stdout";
  if (options.captureErrors) capturedErrors_ = standardFiles / "stderr";
  const fs::path outputPath = options.outputPath.empty() ? capturedOutput_ : fs::path(options.outputPath);
  // The temporary stream is destroyed at the end of the statement, so the input is completely
  // written and closed before the child opens it.
  if (options.standardInput == Stream::kFile) std::ofstream(inputPath, std::ios::binary) << options.input;

  // Every handle of the test is close-on-exec, so that a second started program does not hold the
  // pipes of the first open.
  int inputPipe[2] = {-1, -1};
  int outputPipe[2] = {-1, -1};
  std::string slaveName;
  int configuredSlave = -1;  // held open until the child has its own
  if (options.standardInput == Stream::kPipe) {
    EXPECT_EQ(::pipe2(inputPipe, O_CLOEXEC), 0);
  }
  if (options.standardOutput == Stream::kPipe) {
    EXPECT_EQ(::pipe2(outputPipe, O_CLOEXEC), 0);
    if (options.pipeCapacity > 0) {
      // The kernel rounds the capacity up to at least a page, so a request for 1 byte may yield
      // 4096. That is why the check is "at least" and not "equal".
      EXPECT_GE(::fcntl(outputPipe[1], F_SETPIPE_SZ, options.pipeCapacity), options.pipeCapacity);
    }
  }
  if (terminal) {
    // One master handle serves both directions, so inputSide_ and consoleSide_ hold the same
    // number. The destructor, endInput and closeConsole compare the two to recognise a terminal
    // and not close the handle twice.
    inputSide_ = consoleSide_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(consoleSide_, 0);
    ::grantpt(consoleSide_);
    ::unlockpt(consoleSide_);
    slaveName = ::ptsname(consoleSide_);
    configuredSlave = openConfiguredSlave(slaveName);
  }
  const std::string program = programPath(name).string();
  // execv does not change the strings, which makes the casts sound. The pointers lead into
  // `program` and options.arguments, so neither may change or go away before the exec; the list
  // must end with a null pointer.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : options.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  child_ = ::fork();
  if (child_ == 0) {
    orExit(::chdir(folder_.c_str()) == 0);
    setLimit(RLIMIT_CORE, 0);  // SIGQUIT leaves no core file behind
    // Blocked signals and ignored signals both survive an exec. Without this reset, the program
    // would inherit such settings from the test runner and might not react to Ctrl-C or a closed
    // pipe.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(number, SIG_DFL);

    const int slave = terminal ? openControllingTerminal(slaveName) : -1;
    // Puts a stream on `target`: the file that `openFile` opens, the pipe end, the terminal, or none.
    const auto place = [&](Stream stream, int target, const auto& openFile, int pipeEnd) {
      switch (stream) {
        case Stream::kFile:
          orExit(::dup2(openFile(), target) == target);
          break;
        case Stream::kPipe:
          orExit(::dup2(pipeEnd, target) == target);
          break;
        case Stream::kTerminal:
          orExit(::dup2(slave, target) == target);
          break;
        case Stream::kClosed:
          ::close(target);
          break;
      }
    };
    // Standard error first, while standard output still holds its number: a closed standard output
    // must not be the lowest free handle that the errors' file takes.
    if (options.captureErrors) {
      const int errors = ::open(capturedErrors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      orExit(::dup2(errors, STDERR_FILENO) == STDERR_FILENO);
    }
    place(
        options.standardInput, STDIN_FILENO, [&] { return ::open(inputPath.c_str(), O_RDONLY); },
        inputPipe[0]);
    place(
        options.standardOutput, STDOUT_FILENO,
        [&] { return ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644); }, outputPipe[1]);
    // The flag belongs to the open file, not to the handle number. On a terminal both standard
    // handles are copies of one slave handle, so either option makes both of them non-blocking.
    if (options.nonBlockingInput) makeNonBlocking(STDIN_FILENO);
    if (options.nonBlockingOutput) makeNonBlocking(STDOUT_FILENO);
    if (options.fileSizeLimitBytes >= 0)
      setLimit(RLIMIT_FSIZE, static_cast<rlim_t>(options.fileSizeLimitBytes));
    if (options.addressSpaceLimitBytes >= 0)
      setLimit(RLIMIT_AS, static_cast<rlim_t>(options.addressSpaceLimitBytes));
    if (options.openHandlesBelow > 0) {
      // Room for the inherited handles and the ones the program opens itself.
      setLimit(RLIMIT_NOFILE, static_cast<rlim_t>(options.openHandlesBelow) + 64);
      // Fills the low numbers with copies of standard input, so that the program's own files get
      // high ones. With openHandlesBelow at 20, handles 3 to 19 are taken and the limit is 84.
      for (int handle = 3; handle < options.openHandlesBelow; ++handle)
        orExit(::dup2(STDIN_FILENO, handle) == handle);
    }
    // The exec then stops the program for the test, before its first instruction.
    if (options.traced) orExit(::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  EXPECT_GT(child_, 0);
  if (options.traced) {
    // A traced child stops with SIGTRAP once its exec succeeds. This wait consumes that stop, so
    // the options can be set and the program is held until runUntilSystemCall or release lets it
    // go on.
    int status = 0;
    EXPECT_EQ(::waitpid(child_, &status, 0), child_);
    EXPECT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGTRAP) << "the traced program did not start";
    // System-call stops marked apart from a SIGTRAP, and no program left behind should the test die.
    EXPECT_EQ(::ptrace(PTRACE_SETOPTIONS, child_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL), 0);
    traced_ = true;
  }
  // The child inherited a copy that stays open until its exec, so the slave side is not left
  // closed in between. The test must give up its own copy, or the read on the master would not
  // fail with EIO when the program ends and finish would wait out its limit.
  if (configuredSlave >= 0) ::close(configuredSlave);
  // A handle on the process that poll can wait on with a timeout. It can be opened even if the
  // child has ended already, because the child is not reaped yet.
  processHandle_ = static_cast<int>(::syscall(SYS_pidfd_open, child_, 0));
  EXPECT_GE(processHandle_, 0);
  if (options.standardInput == Stream::kPipe) {
    ::close(inputPipe[0]);
    inputSide_ = inputPipe[1];
  }
  // The test's copy of the write end has to go, or the read end would not report the end of the
  // pipe after the program has ended.
  if (options.standardOutput == Stream::kPipe) {
    ::close(outputPipe[1]);
    consoleSide_ = outputPipe[0];
  }
}

StartedProgram::~StartedProgram() {
  // After reaping, the process number may belong to another process, so the kill is for a child
  // that has not been reaped. The wait after it leaves no zombie behind.
  if (!ended_) {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  if (inputSide_ >= 0 && inputSide_ != consoleSide_) ::close(inputSide_);
  if (consoleSide_ >= 0) ::close(consoleSide_);
  ::close(processHandle_);
}

std::string StartedProgram::report(const std::string& name) const {
  return readFile(folder_ / name);
}

void StartedProgram::type(std::string_view keys) {
  ASSERT_GE(inputSide_, 0) << "standard input is not a pipe or a terminal";
  // A non-blocking pipe may take the keys in pieces.
  const auto deadline = Clock::now() + kPatience;
  while (!keys.empty()) {
    const ssize_t written = ::write(inputSide_, keys.data(), keys.size());
    if (written > 0) {
      keys.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    // A full non-blocking pipe answers EAGAIN, and the loop then waits for room until the
    // deadline. Any other error, such as a reader that has gone, fails the test at once.
    ASSERT_TRUE(written < 0 && errno == EAGAIN && Clock::now() < deadline) << "standard input takes no more";
    pollfd ready{inputSide_, POLLOUT, 0};
    ::poll(&ready, 1, millisecondsUntil(deadline));
  }
}

void StartedProgram::endInput() {
  // The terminal's only handle also carries the console output, so the end of input is typed there
  // rather than made by closing it.
  if (inputSide_ == consoleSide_) {
    type("\x04");  // Ctrl-D on an empty line: the end of the terminal's input
    return;
  }
  ::close(inputSide_);
  inputSide_ = -1;
}

// Makes one read of at most 1024 bytes. False means that the deadline passed, the output ended or
// the console is closed; callers cannot tell these apart from the result alone.
bool StartedProgram::readSome(Clock::time_point deadline) {
  if (consoleSide_ < 0) return false;
  pollfd ready{consoleSide_, POLLIN, 0};
  if (::poll(&ready, 1, millisecondsUntil(deadline)) <= 0) return false;
  // Small steps, so that a test that stops reading knows how much is left unread.
  char block[1024];
  const ssize_t received = ::read(consoleSide_, block, sizeof block);
  if (received <= 0) return false;  // the end of the pipe, or EIO once the terminal's slave side is closed
  console_.append(block, static_cast<std::size_t>(received));
  return true;
}

bool StartedProgram::readUntil(const std::function<bool(const std::string&)>& done,
                               std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  // The condition is tested before any read, so text that has already arrived counts even when the
  // limit is zero.
  while (!done(console_))
    if (!readSome(deadline)) return false;
  return true;
}

bool StartedProgram::readUntil(std::string_view text, std::chrono::milliseconds limit) {
  const bool found = readUntil(
      [&](const std::string& console) { return console.find(text, searchedUpTo_) != std::string::npos; },
      limit);
  // The next search starts behind this match, so waiting twice for the same prompt needs two
  // prompts. Without a match the position stays, and a later call still sees the text skipped so
  // far.
  if (found) searchedUpTo_ = console_.find(text, searchedUpTo_) + text.size();
  return found;
}

void StartedProgram::readAvailable() {
  // The deadline is already reached when readSome looks at it, so poll does not wait and the loop
  // takes just what has arrived.
  while (readSome(Clock::now())) {
  }
}

void StartedProgram::closeConsole() {
  // On a terminal this handle was the input side too; forgetting both keeps the destructor from
  // closing a number that may have been reused.
  if (inputSide_ == consoleSide_) inputSide_ = -1;
  ::close(consoleSide_);
  consoleSide_ = -1;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!condition()) {
    // Looked at after the condition, so the condition is tested at least once, even with a limit
    // of zero.
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

bool StartedProgram::waitUntilBlocked(long number, std::chrono::milliseconds limit) {
  // /proc/PID/syscall says "running", or the number of the system call the program sleeps in.
  const fs::path state = fs::path("/proc") / std::to_string(child_) / "syscall";
  const auto deadline = Clock::now() + limit;
  do {
    std::istringstream words(readFile(state));
    long current = -1;
    // The word "running" does not parse as a number, so the loop tries again. A negative `number`
    // accepts a sleep in whatever call the program is in. If the program ends meanwhile,
    // reapIfEnded records how, and the result is false.
    if (words >> current && (number < 0 || current == number)) return true;
    std::this_thread::sleep_for(1ms);
  } while (Clock::now() < deadline && !reapIfEnded());
  return false;
}

// Lets the traced program run from stop to stop until `wanted` accepts a system call. On true the
// program is held at the entry of that call, which has not been carried out yet; the next call of
// this method, or release, lets it proceed.
bool StartedProgram::runUntilSystemCall(const std::function<bool(const SystemCall&)>& wanted,
                                        std::chrono::milliseconds limit) {
  EXPECT_TRUE(traced_) << "the program is not traced";
  const auto deadline = Clock::now() + limit;
  int passOn = 0;  // a signal the program got meanwhile, delivered as it goes on
  while (traced_ && ::ptrace(PTRACE_SYSCALL, child_, nullptr, passOn) == 0) {
    passOn = 0;
    int status = 0;
    pid_t stopped = 0;
    while ((stopped = ::waitpid(child_, &status, WNOHANG)) == 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    if (stopped != child_) return false;
    if (!WIFSTOPPED(status)) {
      ended_ = true;
      traced_ = false;
      if (WIFEXITED(status)) ending_.exitStatus = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) ending_.signalNumber = WTERMSIG(status);
      return false;
    }
    // A system-call stop is SIGTRAP with bit 7 set (PTRACE_O_TRACESYSGOOD); any other is a signal.
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      // A traced program does not get a signal until its tracer hands it over, so the number goes
      // along with the next resume. Dropping it would make the signal vanish.
      passOn = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info call{};
    EXPECT_GT(::ptrace(PTRACE_GET_SYSCALL_INFO, child_, sizeof call, &call), 0);
    // Each system call stops the program at its entry and again at its exit. Skipping the exits
    // shows `wanted` each call once, while its arguments are still as passed.
    if (call.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
    SystemCall entry{static_cast<long>(call.entry.nr), {}};
    std::copy(std::begin(call.entry.args), std::end(call.entry.args), entry.arguments.begin());
    if (wanted(entry)) return true;
  }
  return false;
}

void StartedProgram::release() {
  ASSERT_TRUE(traced_) << "the program is not traced";
  // Detaching works on a stopped program, as it is after the start or after runUntilSystemCall
  // returned true. It then runs on without further stops.
  ASSERT_EQ(::ptrace(PTRACE_DETACH, child_, nullptr, 0), 0);
  traced_ = false;
}

fs::path StartedProgram::openFile(int number) const {
  std::error_code unreadable;  // a handle that is not open names no file
  return fs::read_symlink(fs::path("/proc") / std::to_string(child_) / "fd" / std::to_string(number),
                          unreadable);
}

long StartedProgram::timesAsleep() const {
  std::istringstream status(readFile(fs::path("/proc") / std::to_string(child_) / "status"));
  static const std::string kField = "voluntary_ctxt_switches:";
  for (std::string line; std::getline(status, line);)
    if (line.rfind(kField, 0) == 0) return std::stol(line.substr(kField.size()));
  return -1;
}

// An ended but unreaped program still owns its number, so the signal cannot hit a stranger; after
// reaping it could, hence the check.
void StartedProgram::signal(int number) {
  ASSERT_FALSE(ended_) << "the program has ended already";
  ASSERT_EQ(::kill(child_, number), 0);
}

bool StartedProgram::reapIfEnded() {
  // A child can be reaped once. A second waitpid would fail, so the recorded result answers later
  // calls.
  if (ended_) return true;
  int status = 0;
  if (::waitpid(child_, &status, WNOHANG) != child_) return false;
  ended_ = true;
  if (WIFEXITED(status)) ending_.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ending_.signalNumber = WTERMSIG(status);
  return true;
}

bool StartedProgram::endsWithin(std::chrono::milliseconds limit) {
  // The process handle becomes readable when the program ends, so poll returns early then and
  // otherwise after the limit. reapIfEnded makes the decision in both cases.
  pollfd ready{processHandle_, POLLIN, 0};
  ::poll(&ready, 1, static_cast<int>(limit.count()));
  return reapIfEnded();
}

bool StartedProgram::finish(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  // The output is drained before the wait, since a program blocked on a full pipe or terminal
  // would not come to its end.
  while (consoleSide_ >= 0 && readSome(deadline)) {
  }
  return endsWithin(std::chrono::milliseconds(millisecondsUntil(deadline)));
}

std::string StartedProgram::console() const {
  return capturedOutput_.empty() ? console_ : readFile(capturedOutput_);
}

std::string StartedProgram::errors() const {
  return capturedErrors_.empty() ? "" : readFile(capturedErrors_);
}

ProgramRun runProgram(const std::string& name, const std::string& input, const RunOptions& options) {
  StartOptions start;
  start.arguments = options.arguments;
  start.folder = options.folder;
  start.input = input;
  start.outputPath = options.standardOutput;
  if (options.closeStandardOutput) start.standardOutput = Stream::kClosed;
  // Comes after the closed case and so wins if both are asked for.
  if (options.pipeReadLimit >= 0) start.standardOutput = Stream::kPipe;
  start.fileSizeLimitBytes = options.fileSizeLimitBytes;
  start.addressSpaceLimitBytes = options.addressSpaceLimitBytes;
  start.captureErrors = options.captureErrors;
  StartedProgram program(name, start);
  if (options.pipeReadLimit >= 0) {
    // Once at least pipeReadLimit bytes have arrived, the read end is closed, and a further write
    // by the program meets a broken pipe. Reads come in blocks, so the collected text can be
    // longer than the limit.
    program.readUntil([&](const std::string& console) {
      return static_cast<long>(console.size()) >= options.pipeReadLimit;
    });
    program.closeConsole();
  }
  EXPECT_TRUE(program.finish()) << name << " did not end";
  ProgramRun run;
  run.folder = program.folder();
  run.exitStatus = program.ending().exitStatus;
  run.signalNumber = program.ending().signalNumber;
  run.console = program.console();
  run.errors = program.errors();
  return run;
}

ProgramRun runCompcalc(const std::vector<std::string>& arguments, const std::string& input,
                       RunOptions options) {
  options.arguments = arguments;
  options.captureErrors = true;
  return runProgram("compcalc", input, options);
}

std::string maskFailurePosition(std::string text) {
  static const std::string kStart = "Runtime error ";
  const auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  for (std::size_t at = text.find(kStart); at != std::string::npos; at = text.find(kStart, at + 1)) {
    // "Runtime error NNN at XXXX:XXXX."
    const std::size_t position = at + kStart.size() + 7;
    if (position + 10 > text.size() || text.compare(position - 4, 4, " at ") != 0 ||
        text[position + 4] != ':' || text[position + 9] != '.')
      continue;
    bool hex = true;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 7, 8}) hex = hex && isHex(text[position + i]);
    if (hex) text.replace(position, 9, "####:####");
  }
  return text;
}

namespace {

// "" when `actual` equals `expected` (or, with `prefixOnly`, stops early at any byte of it).
std::string firstDifference(const std::string& actual, const std::string& expected, bool prefixOnly) {
  const auto parting = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  const auto at = static_cast<std::size_t>(parting.first - actual.begin());
  // With "ab" against "abc" the texts part at 2, the end of `actual`: a valid prefix, but a
  // difference when equality is asked for. With "abc" against "ab" it is a difference either way.
  if (at == actual.size() && (prefixOnly || at == expected.size())) return "";
  std::ostringstream where;
  where << "line " << std::count(actual.begin(), parting.first, '\n') + 1 << " (byte " << at << ")\n"
        << "       got: \"" << escaped(lineAround(actual, at)) << "\"\n"
        << "  expected: \"" << escaped(lineAround(expected, at)) << "\"\n"
        << "  sizes: got " << actual.size() << " bytes, expected " << expected.size();
  return where.str();
}

::testing::AssertionResult describe(const std::string& difference) {
  if (difference.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the texts part at " << difference;
}

}  // namespace

::testing::AssertionResult sameText(const std::string& actual, const std::string& expected) {
  return describe(firstDifference(actual, expected, false));
}

::testing::AssertionResult prefixOf(const std::string& actual, const std::string& complete) {
  return describe(firstDifference(actual, complete, true));
}

void expectGolden(const std::string& name, const std::string& actual) {
  const fs::path path = fs::path(RC_GOLDEN_DIR) / name;
  // Masked on writing and on comparing, so golden files hold "####:####" and do not depend on
  // where a failure was raised.
  const std::string masked = maskFailurePosition(actual);
  // The variable counts as set whatever its value. The run then rewrites the golden file and
  // compares nothing.
  if (std::getenv("RC_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(path, std::ios::binary) << masked;
    return;
  }
  ASSERT_TRUE(fs::exists(path)) << "missing golden file " << path;
  EXPECT_TRUE(sameText(masked, readFile(path))) << "in " << name << ", against its golden file";
}

std::vector<std::string> crlfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  // Text after the last line end counts as a line, but a final line end adds no empty one:
  // "a\r\nb" gives "a" and "b", and "a\r\n" gives "a" alone.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace rc::testing
