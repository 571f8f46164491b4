// A fixed set of worker threads behind a bounded queue that run the API's searches, so that the
// searching work in the process never exceeds the worker count and the searches waiting never
// exceed the queue. Each search has a deadline and its own cancel flag, raised when it is settled
// early (its time up, its caller gone, the pool stopping): the search's own Deadline sees it at
// its next check (CancelScope) and the worker is freed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace compcalc {

// What a run of the program left: its exit status, standard output and standard error.
struct ProgramOutput {
  int status = 0;
  std::string out;
  std::string err;
};

class SearchPool {
 public:
  using Clock = std::chrono::steady_clock;

  // How a search was settled: each is settled once, by whichever comes first.
  enum class Ending {
    done,       // its work ended in time: the output is its
    overran,    // its deadline passed, waiting or running
    stopped,    // the pool stopped first
    calledOff,  // its caller went away (callOff)
    queueFull,  // refused: every worker busy and the queue full
  };
  using Settled = std::function<void(Ending, ProgramOutput)>;
  struct Search;

  // SearchPool - `workers` threads (at least one) and a queue of at most `queueLength` searches.
  // With glibc it also fixes the process's malloc trim and map thresholds, so that a search's
  // memory, once freed, goes back to the system.
  SearchPool(std::size_t workers, std::size_t queueLength);
  SearchPool(const SearchPool&) = delete;
  SearchPool& operator=(const SearchPool&) = delete;
  // Stops, then waits for every worker: a search that ignores its cancel flag delays it.
  ~SearchPool();

  // start - queues `work`, due by `deadline`; `settled` is called exactly once, without the pool's
  // lock, on the thread that settles it (a worker, the pool's timer, stop() or callOff(), or this
  // call for queueFull and stopped). Returns the search's handle, nullptr when refused.
  std::shared_ptr<Search> start(std::function<ProgramOutput()> work, Clock::time_point deadline,
                                Settled settled);

  // callOff - the search's caller has gone: it is settled calledOff and its work told to stop.
  void callOff(const std::shared_ptr<Search>& search);

  // stop - refuses new searches and settles every one waiting or running as stopped.
  void stop();

  // waitIdle - waits until no work runs on a worker or `until`; whether none does.
  bool waitIdle(Clock::time_point until);

 private:
  void work();
  void keepTime();
  // settle - `search` ended so, if not settled yet; called with `lock` held, returns with it held.
  void settle(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Search>& search, Ending ending,
              ProgramOutput output = {});

  const std::size_t queueLength_;
  mutable std::mutex mutex_;
  std::condition_variable queued_;  // a search waits, or the pool stops
  std::condition_variable timing_;  // a deadline came in, or the pool stops
  std::condition_variable idle_;    // a worker finished its work
  std::deque<std::shared_ptr<Search>> queue_;
  std::vector<std::shared_ptr<Search>> unsettled_;  // waiting or running, not yet settled
  std::size_t running_ = 0;                         // works on workers, settled ones included
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  std::thread timer_;
};

}  // namespace compcalc
