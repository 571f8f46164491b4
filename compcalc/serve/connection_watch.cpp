#include "compcalc/serve/connection_watch.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>

namespace compcalc {

void ConnectionWatch::opened(int fd) {
  const std::lock_guard lock(mutex_);
  entries_[fd] = Entry{Stage::arriving, Clock::now(), nullptr};
}

void ConnectionWatch::closed(int fd) {
  const std::lock_guard lock(mutex_);
  entries_.erase(fd);
}

void ConnectionWatch::arrived(int fd) {
  const std::lock_guard lock(mutex_);
  if (const auto entry = entries_.find(fd); entry != entries_.end()) entry->second.stage = Stage::answering;
}

void ConnectionWatch::answered(int fd) {
  const std::lock_guard lock(mutex_);
  if (const auto entry = entries_.find(fd); entry != entries_.end())
    entry->second = Entry{Stage::arriving, Clock::now(), nullptr};
}

void ConnectionWatch::waitFor(int fd, std::function<void()> gone) {
  const std::lock_guard lock(mutex_);
  if (const auto entry = entries_.find(fd); entry != entries_.end())
    entry->second = Entry{Stage::waiting, Clock::now(), std::move(gone)};
}

void ConnectionWatch::resumed(int fd) {
  const std::lock_guard lock(mutex_);
  if (const auto entry = entries_.find(fd); entry != entries_.end() && entry->second.stage == Stage::waiting)
    entry->second = Entry{Stage::answering, Clock::now(), nullptr};
}

void ConnectionWatch::sweep() {
  std::vector<std::function<void()>> gone;
  {
    const std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    std::vector<pollfd> waiting;
    for (auto& [fd, entry] : entries_) {
      if (entry.stage == Stage::waiting) waiting.push_back({fd, POLLRDHUP, 0});
      // Once shut, the socket reads its end: the library closes the connection at once.
      if (entry.stage == Stage::arriving && now - entry.since > arrivalLimit_) shutdown(fd, SHUT_RDWR);
    }
    // A suspended connection's socket is not read: a hang-up shows as the peer's end (POLLRDHUP)
    // or an error, not as data.
    if (!waiting.empty() && poll(waiting.data(), waiting.size(), 0) > 0) {
      for (const pollfd& each : waiting) {
        if ((each.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0) continue;
        Entry& entry = entries_.at(each.fd);
        gone.push_back(std::move(entry.gone));
        entry = Entry{Stage::answering, now, nullptr};
      }
    }
  }
  // Called off without the lock: it resumes the connection, which takes the library's locks.
  for (const std::function<void()>& call : gone) call();
}

std::size_t ConnectionWatch::waiting() const {
  const std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const auto& entry) {
    return entry.second.stage == Stage::waiting;
  }));
}

}  // namespace compcalc
