// The real `compcalc serve` in a child process on a port the system chooses, for the tests that
// talk to it over loopback.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace compcalc::testing {

class ServeProcess {
 public:
  // Starts `compcalc serve --port 0 EXTRA...` and waits for the line that gives its address (on
  // loopback: --bind in EXTRA names a loopback address only); with
  // `cores` set, the child may run on that many processors only (its workers follow).
  explicit ServeProcess(const std::vector<std::string>& extra = {}, int cores = 0);
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;
  ~ServeProcess();  // SIGKILL if still running

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& firstLine() const { return firstLine_; }

  // stop - sends `signal` and waits: the exit status (-1 for an end by a signal), what it printed
  // after the first line, and its standard error.
  struct End {
    int status = -1;
    std::string out;
    std::string err;
  };
  End stop(int signal);

  // residentKilobytes - VmRSS from /proc.
  long residentKilobytes() const;
  // cpuTicks - the processor time it has taken, user and system, in clock ticks, from /proc: an
  // idle server takes none, a search takes all of one core.
  long cpuTicks() const;

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string errPath_;
  int port_ = 0;
  std::string firstLine_;
};

}  // namespace compcalc::testing
