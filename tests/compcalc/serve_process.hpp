// The real `compcalc serve` in a child process on a port the system chooses, for the tests that
// talk to it over loopback.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace compcalc::testing {

// The JSON of a bom request that searches for an hour, its own limit, on one core: a board of
// twelve requirements on E96 with two parts is still far from proven after 60 s (its time limit
// then cut it at 38 s, holding 0.5 GB). A cancelled one stops within a few seconds at the most.
extern const std::string kHourLongBom;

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

  // residentKilobytes, peakResidentKilobytes - VmRSS and its high-water mark VmHWM, from /proc.
  long residentKilobytes() const;
  long peakResidentKilobytes() const;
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
