// A fixed set of worker threads that run the API's searches, so that the searching work in the
// process never exceeds the worker count, each caller waiting with a deadline. A search cannot be
// interrupted: one past its deadline is abandoned, runs to its end on its worker (which stays
// busy meanwhile) and its answer is dropped.
#pragma once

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
  enum class Wait { done, neverStarted, overran };
  struct Outcome {
    Wait wait = Wait::done;
    ProgramOutput output;  // set when done
  };

  explicit SearchPool(std::size_t workers);
  SearchPool(const SearchPool&) = delete;
  SearchPool& operator=(const SearchPool&) = delete;
  // Waits for the searches in progress, abandoned ones included.
  ~SearchPool();

  // run - `work` on a worker, waited for until `deadline`: neverStarted when every worker stayed
  // busy until then (the work is then dropped unstarted), overran when it started and is still
  // running. A `work` that throws ends with status -1 and the failure on its standard error.
  Outcome run(std::function<ProgramOutput()> work, std::chrono::steady_clock::time_point deadline);

  // running - the number of searches in progress, abandoned ones included.
  std::size_t running() const;

 private:
  struct Task;
  void work();

  mutable std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::shared_ptr<Task>> queue_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace compcalc
