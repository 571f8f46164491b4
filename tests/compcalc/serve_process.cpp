/*
 * Runs the real server as a child process: the constructor forks, starts the program with standard
 * output on a pipe and standard error in a temporary file, and blocks until the first line gives
 * the port. The child then runs until stop signals it, drains the pipe, reaps it and reads the
 * error file, or until the destructor kills it. stop sets pid_ to -1, so the readings from /proc
 * have to be taken before it.
 */
#include "serve_process.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "program_run.hpp"

namespace compcalc::testing {

const std::string kHourLongBom = nlohmann::json{
    {"board",
     "fb5: regulator --vref 1.25 --vout 5 --accuracy 2%\n"
     "fb3: regulator --vref 0.8 --vout 3.3 --accuracy 2%\n"
     "s12: divider --vin 12 --vout 3.3 --accuracy 2%\n"
     "s24: divider --vin 24 --vout 2.5 --accuracy 2%\n"
     "bias: divider --ratio 0.5 --accuracy 1.5%\n"
     "vbat: divider --vin 4.2 --vout 1.8 --accuracy 2%\n"
     "ref: divider --vin 5 --vout 1.2 --accuracy 2%\n"
     "osc: timing --frequency 1k --duty 50% --accuracy 8%\n"
     "v2: divider --vin 15 --vout 3.7 --accuracy 2%\n"
     "v3: divider --vin 9 --vout 2.2 --accuracy 2%\n"
     "v4: regulator --vref 1.25 --vout 12 --accuracy 2%\n"
     "v5: divider --ratio 0.33 --accuracy 1.5%\n"},
    {"series", "E96"},
    {"parts", 2},
    {"time-limit", "3600"}}.dump();

namespace {

// Reads to the end of file, which a pipe reaches once its last write end is closed; a read error
// also ends the loop, with the text gathered so far.
std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

}  // namespace

ServeProcess::ServeProcess(const std::vector<std::string>& extra, int cores) {
  std::string pattern = (std::filesystem::temp_directory_path() / "compcalc_serve.XXXXXX").string();
  const int errFile = mkstemp(pattern.data());
  errPath_ = pattern;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ == 0) {
    if (cores > 0) {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (int core = 0; core < cores; ++core) CPU_SET(core, &set);
      sched_setaffinity(0, sizeof set, &set);
    }
    dup2(pipeEnds[1], 1);
    dup2(errFile, 2);
    close(pipeEnds[0]);
    const std::string program = rc::testing::programPath("compcalc").string();
    std::vector<std::string> arguments{program, "serve", "--port", "0"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of arguments, so that vector must not change before
    // execv.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails; the parent then finds the pipe at its end, has an empty first
    // line and throws.
    _exit(127);
  }
  // If the parent kept this write end open, its reads would never see the end of file, even after
  // the child has gone.
  close(pipeEnds[1]);
  close(errFile);
  out_ = pipeEnds[0];
  // The first line, byte by byte, so that nothing after it is taken from the pipe.
  for (char c; read(out_, &c, 1) == 1 && c != '\n';) firstLine_ += c;
  // "compcalc serve: http://HOST:PORT/ (Ctrl-C stops it)", HOST an IPv6 address in brackets.
  const std::string prefix = "compcalc serve: http://";
  const std::size_t slash = firstLine_.find("/ ", prefix.size());
  // For localhost:8080 the slash is at 37 and the last colon before it at 32, so the port is the 4
  // characters from 33. Searching backwards passes over the colons inside an IPv6 host.
  const std::size_t colon = slash == std::string::npos ? slash : firstLine_.rfind(':', slash);
  if (!firstLine_.starts_with(prefix) || colon == std::string::npos || colon < prefix.size() ||
      colon + 1 == slash || firstLine_.find_first_not_of("0123456789", colon + 1) != slash) {
    throw std::runtime_error("compcalc serve printed \"" + firstLine_ + "\"");
  }
  port_ = std::stoi(firstLine_.substr(colon + 1, slash - colon - 1));
}

ServeProcess::~ServeProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
  std::filesystem::remove(errPath_);
}

ServeProcess::End ServeProcess::stop(int signal) {
  kill(pid_, signal);
  End end;
  // The pipe is drained before the wait, because a child blocked on a full pipe would never exit.
  end.out = readAll(out_);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  end.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  end.err = rc::testing::readFile(errPath_);
  return end;
}

long ServeProcess::cpuTicks() const {
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string text;
  std::getline(stat, text);
  // The fields after the command's name in parentheses, which may hold spaces: utime is the 12th.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  // The state is field 1 here, so 12 and 13, user and system time, are the two added up.
  for (int i = 1; i <= 13 && fields >> field; ++i) {
    if (i >= 12) ticks += std::stol(field);
  }
  return ticks;
}

namespace {

long statusKilobytes(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The colon keeps a field from matching a longer name that starts the same; stol skips the
    // blanks and stops at the unit.
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

}  // namespace

long ServeProcess::residentKilobytes() const {
  return statusKilobytes(pid_, "VmRSS");
}

long ServeProcess::peakResidentKilobytes() const {
  return statusKilobytes(pid_, "VmHWM");
}

}  // namespace compcalc::testing
