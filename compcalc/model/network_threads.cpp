#include "compcalc/model/network_threads.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace compcalc {
namespace {

// The threads that ran earlier tasks, each waiting for its next. A task is handed to a thread that
// is free at once (one more is started when none is), so the tasks of one inThreads call all run at
// the same time and a task may wait for tasks of its own without a deadlock.
//
// Each thread has a slot of its own, and after a task it watches the slot a while before it sleeps:
// a search hands out tasks in quick rounds (a build three, a walk one per part count), and waking a
// sleeping thread through the kernel took 20 to 60 µs a thread, one after another, so a round of
// 15 threads spent up to a millisecond before its last task began.
class TaskThreads {
 public:
  void start(std::function<void()> task) {
    Slot* slot = nullptr;
    {
      const std::lock_guard lock(mutex_);
      if (idle_) {
        slot = idle_;
        idle_ = slot->nextIdle;
      } else {
        auto made = std::make_unique<Slot>();
        std::thread([this, at = made.get()] { work(*at); }).detach();
        slot = made.release();  // the thread and its slot live as long as the process
      }
    }
    slot->task = std::move(task);
    slot->state.store(kGiven, std::memory_order_release);
    slot->state.notify_one();
  }

 private:
  static constexpr int kFree = 0;
  static constexpr int kGiven = 1;
  // How long a thread watches its slot after a task before it sleeps.
  static constexpr std::chrono::microseconds kWatch{200};

  struct Slot {
    std::atomic<int> state{kFree};
    std::function<void()> task;
    Slot* nextIdle = nullptr;  // the next slot of idle_
  };

  void work(Slot& slot) {
    while (true) {
      const auto until = std::chrono::steady_clock::now() + kWatch;
      while (slot.state.load(std::memory_order_acquire) == kFree && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
      slot.state.wait(kFree, std::memory_order_acquire);
      std::function<void()> task = std::move(slot.task);
      slot.task = nullptr;
      task();
      slot.state.store(kFree, std::memory_order_relaxed);
      const std::lock_guard lock(mutex_);
      slot.nextIdle = idle_;
      idle_ = &slot;
    }
  }

  std::mutex mutex_;
  // The slots of the threads with no task given to them, linked through the slots themselves: a
  // thread that ends a task takes nothing it could fail to get.
  Slot* idle_ = nullptr;
};

}  // namespace

void startTask(std::function<void()> task) {
  // Never destroyed: at exit its threads wait for a task, and the process ends them.
  static TaskThreads* const threads = new TaskThreads;
  threads->start(std::move(task));
}

}  // namespace compcalc
