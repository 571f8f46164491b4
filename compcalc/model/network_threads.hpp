// The few threads that build a network list or walk one: each takes ranges of its own.
#pragma once

#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace compcalc {

// startTask - task() on a thread of its own at once: one of those that ran earlier tasks, or a new
// one (starting a thread costs 0.1 to 0.3 ms, and a run calls inThreads many times). Throws
// std::system_error or std::bad_alloc when the system has no thread to spare, or when a limit on
// the address space (ulimit -v) leaves no room for another thread's stack beside the search's own
// data; `task` must not throw.
void startTask(std::function<void()> task);

// inThreads - task(t) for every t of 0..threads-1: t 0 on the calling thread, each other on a
// thread of its own (startTask), or on the calling thread too when the system has no thread to
// spare (the tasks are independent, so where one runs changes nothing). Once all have ended, the
// exception of the lowest t that threw one is thrown again here (a std::bad_alloc of any of them
// is then the program's out of memory).
template <class Task>
void inThreads(int threads, Task task) {
  assert(threads >= 1);
  std::vector<std::exception_ptr> failed(static_cast<std::size_t>(threads));
  const auto run = [&](int t) {
    try {
      task(t);
    } catch (...) {
      failed[static_cast<std::size_t>(t)] = std::current_exception();
    }
  };
  std::vector<int> here{0};
  here.reserve(static_cast<std::size_t>(threads));  // before any task starts: none can fail later
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;
  const auto finished = [&] {
    const std::lock_guard lock(mutex);
    if (--running == 0) ended.notify_one();
  };
  for (int t = 1; t < threads; ++t) {
    {
      const std::lock_guard lock(mutex);
      ++running;
    }
    try {
      startTask([&, t] {
        run(t);
        finished();
      });
    } catch (...) {  // no thread to spare
      finished();
      here.push_back(t);
    }
  }
  for (const int t : here) run(t);
  std::unique_lock lock(mutex);
  ended.wait(lock, [&] { return running == 0; });
  lock.unlock();
  for (const std::exception_ptr& failure : failed) {
    if (failure) std::rethrow_exception(failure);
  }
}

// forEachInThreads - task(i) for every i of [0, items) in `threads` threads, item i on thread
// i % threads.
template <class Task>
void forEachInThreads(int threads, std::size_t items, Task task) {
  inThreads(threads, [&](int t) {
    for (std::size_t i = static_cast<std::size_t>(t); i < items; i += static_cast<std::size_t>(threads))
      task(i);
  });
}

// forEachClaimed - task(i) for every i of [0, items) in `threads` threads, each taking the next
// item not yet taken as it comes free: for items whose cost, or whose threads' speed, varies.
template <class Task>
void forEachClaimed(int threads, std::size_t items, Task task) {
  std::atomic<std::size_t> next{0};
  inThreads(threads, [&](int) {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < items;) task(i);
  });
}

// splitByWeight - parts + 1 boundaries of [0, n) in `parts` ranges of about equal total weight,
// weight(i) the work of item i.
template <class Weight>
std::vector<std::size_t> splitByWeight(std::size_t n, std::size_t parts, Weight weight) {
  assert(parts >= 1);
  double total = 0;
  for (std::size_t i = 0; i < n; ++i) total += weight(i);
  std::vector<std::size_t> bounds{0};
  double sum = 0;
  for (std::size_t i = 0; i < n && bounds.size() < parts; ++i) {
    sum += weight(i);
    if (sum >= total * static_cast<double>(bounds.size()) / static_cast<double>(parts))
      bounds.push_back(i + 1);
  }
  while (bounds.size() <= parts) bounds.push_back(n);
  return bounds;
}

}  // namespace compcalc
