// How many threads the searches and their network lists use: --threads, by default every core the
// process may run on. The results are the same for any count.
#pragma once

#include <cstddef>
#include <vector>

namespace compcalc {

// availableCores - the cores the process may run on (its affinity mask), at least 1.
int availableCores();

// searchThreads - the threads a search may use: what setSearchThreads last set, else availableCores().
int searchThreads();

// setSearchThreads - the count for the searches that start from now on (1 to kMaxSearchThreads).
void setSearchThreads(int threads);

inline constexpr int kMaxSearchThreads = 256;

// threadsFor - the threads for `items` independent pieces of work: the count setSearchThreads set
// (at most one a piece), else as many cores as have `itemsPerThread` pieces each, so that a small
// search is not slowed by the start of threads it cannot use.
int threadsFor(std::size_t items, std::size_t itemsPerThread);

// Slices of [0, size) for `threads` threads: many small chunks taken in turn, so that parts of the
// range where the work is dense are shared out evenly; chunk c goes to thread c % threads.
struct Slices {
  std::size_t size = 0;
  int threads = 1;

  std::size_t chunks() const { return static_cast<std::size_t>(threads) * kChunksPerThread; }
  std::size_t begin(std::size_t chunk) const { return size * chunk / chunks(); }
  std::size_t end(std::size_t chunk) const { return size * (chunk + 1) / chunks(); }

  static constexpr std::size_t kChunksPerThread = 16;
};

}  // namespace compcalc
