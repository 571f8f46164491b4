// The few threads that build a network list or walk one: each takes a range of its own.
#pragma once

#include <cassert>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace compcalc {

// inThreads - task(t) for every t of 0..threads-1: t 0 on the calling thread, each other on a
// std::jthread of its own, or on the calling thread too when the system has no thread to spare
// (the tasks are independent, so where one runs changes nothing). Once all have ended, the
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
  {
    std::vector<std::jthread> others;
    std::vector<int> here{0};
    for (int t = 1; t < threads; ++t) {
      try {
        others.emplace_back(run, t);
      } catch (const std::system_error&) {
        here.push_back(t);
      }
    }
    for (const int t : here) run(t);
  }
  for (const std::exception_ptr& failure : failed) {
    if (failure) std::rethrow_exception(failure);
  }
}

// splitByWeight - parts + 1 boundaries of [0, n) in `parts` ranges of about equal total weight,
// weight(i) the work of item i.
template <class Weight>
std::vector<std::size_t> splitByWeight(std::size_t n, int parts, Weight weight) {
  assert(parts >= 1);
  double total = 0;
  for (std::size_t i = 0; i < n; ++i) total += weight(i);
  std::vector<std::size_t> bounds{0};
  double sum = 0;
  for (std::size_t i = 0; i < n && bounds.size() < static_cast<std::size_t>(parts); ++i) {
    sum += weight(i);
    if (sum >= total * static_cast<double>(bounds.size()) / parts) bounds.push_back(i + 1);
  }
  while (bounds.size() <= static_cast<std::size_t>(parts)) bounds.push_back(n);
  return bounds;
}

}  // namespace compcalc
