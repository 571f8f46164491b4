/*
 * Forks a child that becomes the real program, with its standard output on a pipe and its standard
 * error in a temporary file, then takes the port from the first line printed. Stopping it drains
 * the pipe, reaps the child and reads the file back; the destructor kills and reaps a child that
 * was not stopped.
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
#include <sstream>
#include <stdexcept>

#include "program_run.hpp"

namespace compcalc::testing {

namespace {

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
    // The mask is set before execv, which keeps it: cores = 2 leaves processors 0 and 1.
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
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only if execv fails; _exit skips the exit handlers and stdio buffers copied from the
    // test process.
    _exit(127);
  }
  // While the parent held this end, readAll in stop would never see the end of the pipe.
  close(pipeEnds[1]);
  close(errFile);
  out_ = pipeEnds[0];
  // The first line, byte by byte, so that nothing after it is taken from the pipe.
  for (char c; read(out_, &c, 1) == 1 && c != '\n';) firstLine_ += c;
  const std::string prefix = "compcalc serve: http://127.0.0.1:";
  // The prefix has 33 characters, so port 8080 puts digits at 37 and the number is the 4
  // characters from 33.
  const std::size_t digits = firstLine_.find_first_not_of("0123456789", prefix.size());
  if (!firstLine_.starts_with(prefix) || digits == prefix.size() || digits == std::string::npos ||
      firstLine_.compare(digits, 2, "/ ") != 0) {
    throw std::runtime_error("compcalc serve printed \"" + firstLine_ + "\"");
  }
  port_ = std::stoi(firstLine_.substr(prefix.size(), digits - prefix.size()));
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
  // Read to the end before waiting: a child blocked on a full pipe could not exit.
  end.out = readAll(out_);
  int status = 0;
  waitpid(pid_, &status, 0);
  // Keeps the destructor from signalling a pid already reaped.
  pid_ = -1;
  end.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  end.err = rc::testing::readFile(errPath_);
  return end;
}

long ServeProcess::residentKilobytes() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace compcalc::testing
