#include "compcalc/serve/search_pool.hpp"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cassert>
#include <new>

#include "compcalc/model/deadline.hpp"

namespace compcalc {
namespace {

#ifdef __GLIBC__
// glibc's own start for the top of a heap kept untrimmed: what a worker's arena keeps at most past
// a search.
constexpr int kTrimThresholdBytes = 128 << 10;
#endif

}  // namespace

struct SearchPool::Search {
  std::function<ProgramOutput()> work;
  Clock::time_point deadline;
  Settled settled;                  // emptied once called
  std::atomic<bool> cancel{false};  // raised once settled: the work has no one to answer
  bool isSettled = false;           // guarded by the pool's mutex
};

SearchPool::SearchPool(std::size_t workers, std::size_t queueLength) : queueLength_(queueLength) {
  assert(workers > 0);
#ifdef __GLIBC__
  // malloc_trim hands back the free pages inside a worker's arena but not its top, which glibc
  // trims only once it passes a threshold that grows with every large block freed, up to 64 MiB:
  // after a search that freed such blocks, the tens of megabytes last freed stayed with the
  // process. A set threshold does not grow (nor does the size from which blocks are mapped of
  // their own, so that they go back to the system once freed).
  mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
#endif
  workers_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
  timer_ = std::thread([this] { keepTime(); });
}

SearchPool::~SearchPool() {
  stop();
  timer_.join();
  for (std::thread& worker : workers_) worker.join();
}

std::shared_ptr<SearchPool::Search> SearchPool::start(std::function<ProgramOutput()> work,
                                                      Clock::time_point deadline, Settled settled) {
  auto search = std::make_shared<Search>();
  search->work = std::move(work);
  search->deadline = deadline;
  search->settled = std::move(settled);
  std::unique_lock lock(mutex_);
  // The free workers take searches from the queue at once, so a full queue means every worker busy.
  const std::size_t idle = workers_.size() - std::min(workers_.size(), running_);
  if (stopping_ || queue_.size() >= queueLength_ + idle) {
    const Ending refusal = stopping_ ? Ending::stopped : Ending::queueFull;
    lock.unlock();
    search->settled(refusal, {});
    return nullptr;
  }
  queue_.push_back(search);
  unsettled_.push_back(search);
  queued_.notify_one();
  timing_.notify_one();
  return search;
}

void SearchPool::callOff(const std::shared_ptr<Search>& search) {
  if (!search) return;
  std::unique_lock lock(mutex_);
  settle(lock, search, Ending::calledOff);
}

void SearchPool::stop() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  while (!unsettled_.empty()) settle(lock, std::shared_ptr<Search>(unsettled_.back()), Ending::stopped);
  queue_.clear();
  queued_.notify_all();
  timing_.notify_all();
}

bool SearchPool::waitIdle(Clock::time_point until) {
  std::unique_lock lock(mutex_);
  return idle_.wait_until(lock, until, [this] { return running_ == 0 && queue_.empty(); });
}

void SearchPool::settle(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Search>& search,
                        Ending ending, ProgramOutput output) {
  if (search->isSettled) return;
  search->isSettled = true;
  search->cancel.store(true, std::memory_order_relaxed);
  std::erase(unsettled_, search);
  std::erase(queue_, search);
  Settled settled = std::move(search->settled);
  search->settled = nullptr;
  // The caller's answer may take locks of its own (the server's connections): never under this one.
  lock.unlock();
  settled(ending, std::move(output));
  lock.lock();
}

void SearchPool::keepTime() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const auto now = Clock::now();
    std::shared_ptr<Search> due;
    Clock::time_point next = Clock::time_point::max();
    for (const std::shared_ptr<Search>& search : unsettled_) {
      if (search->deadline <= now) {
        due = search;
        break;
      }
      next = std::min(next, search->deadline);
    }
    if (due) {
      settle(lock, due, Ending::overran);
      continue;
    }
    timing_.wait_until(lock, next);
  }
}

void SearchPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    const std::shared_ptr<Search> search = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    ProgramOutput output;
    {
      // The search's deadlines, made on this thread, see the flag.
      const CancelScope scope(search->cancel);
      // An exception must not end the worker's thread, and with it the process.
      try {
        output = search->work();
      } catch (const std::bad_alloc&) {
        output = {-1, "", "compcalc: out of memory\n"};
      } catch (...) {
        output = {-1, "", "compcalc: the search failed\n"};
      }
    }
    // The work's own allocations go before the lock is taken again.
    search->work = nullptr;
#ifdef __GLIBC__
    // A search's memory, freed, stays in its thread's arena unless handed back: after a burst the
    // server would hold what its largest searches took at once.
    malloc_trim(0);
#endif
    lock.lock();
    --running_;
    settle(lock, search, Ending::done, std::move(output));
    idle_.notify_all();
  }
}

}  // namespace compcalc
