#include "compcalc/serve/search_pool.hpp"

#include <cassert>
#include <new>

namespace compcalc {

struct SearchPool::Task {
  enum class State { queued, running, done, dropped };
  std::function<ProgramOutput()> work;
  State state = State::queued;  // guarded by the pool's mutex
  ProgramOutput output;
  std::condition_variable finished;
};

SearchPool::SearchPool(std::size_t workers) {
  assert(workers > 0);
  workers_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

SearchPool::~SearchPool() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

SearchPool::Outcome SearchPool::run(std::function<ProgramOutput()> work,
                                    std::chrono::steady_clock::time_point deadline) {
  auto task = std::make_shared<Task>();
  task->work = std::move(work);
  std::unique_lock lock(mutex_);
  queue_.push_back(task);
  queued_.notify_one();
  if (task->finished.wait_until(lock, deadline, [&task] { return task->state == Task::State::done; }))
    return {Wait::done, std::move(task->output)};
  if (task->state == Task::State::queued) {
    task->state = Task::State::dropped;
    return {Wait::neverStarted, {}};
  }
  return {Wait::overran, {}};
}

std::size_t SearchPool::running() const {
  const std::lock_guard lock(mutex_);
  return running_;
}

void SearchPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    const std::shared_ptr<Task> task = std::move(queue_.front());
    queue_.pop_front();
    if (task->state == Task::State::dropped) continue;
    task->state = Task::State::running;
    ++running_;
    lock.unlock();
    ProgramOutput output;
    // An exception must not end the worker's thread, and with it the process.
    try {
      output = task->work();
    } catch (const std::bad_alloc&) {
      output = {-1, "", "compcalc: out of memory\n"};
    } catch (...) {
      output = {-1, "", "compcalc: the search failed\n"};
    }
    // The work's own allocations go before the lock is taken again; an abandoned task's caller
    // has gone, and its answer dies with the task.
    task->work = nullptr;
    lock.lock();
    --running_;
    task->output = std::move(output);
    task->state = Task::State::done;
    task->finished.notify_all();
  }
}

}  // namespace compcalc
