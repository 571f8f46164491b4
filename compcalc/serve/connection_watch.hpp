// What the HTTP library does not bound by itself: the time a client takes to send its request,
// counted from its connection's start (or the end of its previous answer), however slowly it
// trickles; and a client that hangs up while its search runs, which the library does not see
// while the connection is suspended. sweep() acts on both, from a thread of the server's own.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace compcalc {

class ConnectionWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // ConnectionWatch - each request in whole within `arrivalLimit` of its connection's start.
  explicit ConnectionWatch(Clock::duration arrivalLimit) : arrivalLimit_(arrivalLimit) {}

  // opened, closed - the connection on socket `fd` is new, or is about to close its socket.
  void opened(int fd);
  void closed(int fd);
  // arrived - the request on `fd` is in whole (or answered before it was): no limit until its
  // answer is sent.
  void arrived(int fd);
  // answered - the answer on `fd` has gone: the next request's time starts.
  void answered(int fd);
  // waitFor - `fd` waits for a search: `gone` is called once, from sweep(), if its client hangs
  // up before resumed(fd).
  void waitFor(int fd, std::function<void()> gone);
  void resumed(int fd);

  // sweep - shuts the connections whose request did not arrive in time (the library then closes
  // them) and calls `gone` for the clients that hung up.
  void sweep();

  // waiting - the connections waiting for a search.
  std::size_t waiting() const;

 private:
  enum class Stage { arriving, answering, waiting };
  struct Entry {
    Stage stage = Stage::arriving;
    Clock::time_point since;
    std::function<void()> gone;
  };

  const Clock::duration arrivalLimit_;
  mutable std::mutex mutex_;  // a socket's entry goes before the socket closes: under it, fds are alive
  std::unordered_map<int, Entry> entries_;
};

}  // namespace compcalc
