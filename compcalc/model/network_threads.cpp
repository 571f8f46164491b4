#include "compcalc/model/network_threads.hpp"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace compcalc {
namespace {

// A limit on the address space (ulimit -v) counts what each thread reserves, used or not: its
// stack, 8 MiB by default, and the malloc arena glibc gives a thread of its own, 64 MiB. With 15
// threads the three-part E24 divider reserved 1.1 GB where it touched 24 MB, so under a limit of
// a few hundred megabytes a search ran out of memory with threads and not without.

// Each thread's stack. The tasks' deepest use measured 12 KiB (the resident pages of each stack
// at exit: divider, timing, value and bom, E48 three parts, 15 threads), so 256 KiB leaves a wide
// margin, also for the larger frames of the sanitizers' builds.
constexpr std::size_t kStackBytes = std::size_t{256} << 10;

// Under a limit, the threads' stacks together and the malloc arenas together each take at most
// this share of it, so that the search's own data still fits.
constexpr rlim_t kShareOfLimit = 16;

// The address space one malloc arena reserves on a 64-bit glibc (its heap's maximum size).
constexpr rlim_t kArenaBytes = rlim_t{64} << 20;

// The limit on the address space, none when the process has none.
std::optional<rlim_t> addressSpaceLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return limit.rlim_cur;
}

// At start, under a limit, no more arenas than fit its share, one at the least (threads then share
// them). Without a limit glibc's own count stays: one arena for all slowed the benchmark board by
// a fifth. glibc reads the count once more than eight arenas exist, so this comes before any
// thread (compcalc serve's own included).
[[maybe_unused]] const bool kArenasBounded = [] {
  const std::optional<rlim_t> limit = addressSpaceLimit();
  if (!limit) return false;
  const rlim_t arenas =
      std::clamp<rlim_t>(*limit / kShareOfLimit / kArenaBytes, 1, std::numeric_limits<int>::max());
  return mallopt(M_ARENA_MAX, static_cast<int>(arenas)) == 1;
}();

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
        if (started_ >= threadsAllowed()) throw std::system_error(EAGAIN, std::generic_category(), "threads");
        auto made = std::make_unique<Slot>();
        made->owner = this;
        startThread(*made);
        slot = made.release();  // the thread and its slot live as long as the process
        ++started_;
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
    TaskThreads* owner = nullptr;
  };

  // The threads there may be: under a limit on the address space, as many as its share holds.
  static std::size_t threadsAllowed() {
    const std::optional<rlim_t> limit = addressSpaceLimit();
    return limit ? static_cast<std::size_t>(*limit / kShareOfLimit / kStackBytes) : SIZE_MAX;
  }

  // startThread - a thread of kStackBytes that runs work(slot); throws std::system_error when the
  // system has none to spare.
  static void startThread(Slot& slot) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kStackBytes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, runSlot, &slot);
    pthread_attr_destroy(&attributes);
    if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_create");
  }

  static void* runSlot(void* slot) {
    Slot& own = *static_cast<Slot*>(slot);
    own.owner->work(own);
    return nullptr;
  }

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
  std::size_t started_ = 0;  // the threads started, all alive
};

}  // namespace

void startTask(std::function<void()> task) {
  // Never destroyed: at exit its threads wait for a task, and the process ends them.
  static TaskThreads* const threads = new TaskThreads;
  threads->start(std::move(task));
}

}  // namespace compcalc
