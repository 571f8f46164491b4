#include "compcalc/model/network_threads.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace compcalc {
namespace {

// The threads that ran earlier tasks, waiting for the next. Each task is handed to a thread that is
// free at once (one more is started when none is), so the tasks of one inThreads call all run at
// the same time and a task may wait for tasks of its own without a deadlock.
class TaskThreads {
 public:
  void start(std::function<void()> task) {
    const std::lock_guard lock(mutex_);
    if (idle_ == 0) {
      // The new thread is this task's; it takes the queue's next task, which is no other's.
      std::thread([this] { work(); }).detach();
    } else {
      --idle_;
    }
    tasks_.push_back(std::move(task));
    ready_.notify_one();
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    while (true) {
      ready_.wait(lock, [&] { return !tasks_.empty(); });
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
      ++idle_;
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  std::size_t idle_ = 0;  // threads waiting with no task given to them
};

}  // namespace

void startTask(std::function<void()> task) {
  // Never destroyed: at exit its threads wait for a task, and the process ends them.
  static TaskThreads* const threads = new TaskThreads;
  threads->start(std::move(task));
}

}  // namespace compcalc
