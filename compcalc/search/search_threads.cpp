#include "compcalc/search/search_threads.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cassert>

namespace compcalc {

namespace {

std::atomic<int> chosenThreads{0};  // 0: not chosen

}  // namespace

int availableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  return std::clamp(CPU_COUNT(&cores), 1, kMaxSearchThreads);
}

int searchThreads() {
  const int chosen = chosenThreads.load(std::memory_order_relaxed);
  return chosen > 0 ? chosen : availableCores();
}

void setSearchThreads(int threads) {
  assert(threads >= 1 && threads <= kMaxSearchThreads);
  chosenThreads.store(threads, std::memory_order_relaxed);
}

int threadsFor(std::size_t items, std::size_t itemsPerThread) {
  assert(itemsPerThread > 0);
  // A count asked for is used as asked, short of leaving a thread without an item.
  const int chosen = chosenThreads.load(std::memory_order_relaxed);
  const std::size_t worth = std::max<std::size_t>(1, chosen > 0 ? items : items / itemsPerThread);
  return static_cast<int>(std::min<std::size_t>(worth, static_cast<std::size_t>(searchThreads())));
}

}  // namespace compcalc
