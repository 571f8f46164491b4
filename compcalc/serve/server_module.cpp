// The entry of compcalc-serve.so: libmicrohttpd's daemon on the socket compcalc listens on, one
// polling thread (epoll where the library has it) holding every connection, answering through
// ServedApi until a stop signal; the stop takes no connection more, stops the searches and sends
// what they answer before the daemon ends.
#include "compcalc/serve/server_module.hpp"

#include <microhttpd.h>
#include <signal.h>
#include <unistd.h>

#include <cassert>
#include <exception>
#include <thread>

#include "compcalc/serve/connection_watch.hpp"
#include "compcalc/serve/routes.hpp"

namespace compcalc {
namespace {

// A request's headers and body, from its connection's start or its previous answer's end: a few
// seconds, ages for a client on this machine, while a connection that trickles is cut.
constexpr auto kArrivalLimit = std::chrono::seconds(5);
// A connection with nothing to send or read for this long is closed.
constexpr unsigned kIdleSeconds = 10;
// A connection's own memory, for its headers and what it has read: headers larger than that are
// refused by the library.
constexpr std::size_t kConnectionMemory = 64 << 10;
// How often the watch sweeps, and the stop's longest wait for the searches' answers to go out.
constexpr timespec kSweepPause{0, 50'000'000};
constexpr auto kStopWait = std::chrono::milliseconds(500);

struct Server {
  Routes& routes;
  ConnectionWatch& watch;
};

MHD_Result handleRequest(void* server, MHD_Connection* connection, const char* url, const char* method,
                         const char*, const char* upload, std::size_t* uploadSize, void** request) {
  try {
    return static_cast<Server*>(server)->routes.handle(connection, url, method, upload, uploadSize, request);
  } catch (...) {
    // Out of memory: the connection is closed unanswered.
    return MHD_NO;
  }
}

void completeRequest(void* server, MHD_Connection* connection, void** request, MHD_RequestTerminationCode) {
  if (*request) static_cast<Server*>(server)->routes.completed(connection, request);
}

void notifyConnection(void* server, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  if (!info) return;
  ConnectionWatch& watch = static_cast<Server*>(server)->watch;
  try {
    if (code == MHD_CONNECTION_NOTIFY_STARTED) watch.opened(info->connect_fd);
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) watch.closed(info->connect_fd);
  } catch (...) {
    // Out of memory: the connection is not watched, and the library's idle time still ends it.
  }
}

ServerEnd serve(const ServerSettings& settings, ServedApi& api, std::string& fault) {
  assert(settings.connections >= 1);
  ConnectionWatch watch(kArrivalLimit);
  Routes routes(api, settings, watch);
  Server server{routes, watch};
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_ALLOW_SUSPEND_RESUME;
  if (MHD_is_feature_supported(MHD_FEATURE_EPOLL) == MHD_YES) flags |= MHD_USE_EPOLL;
  MHD_Daemon* daemon = MHD_start_daemon(
      flags, 0, nullptr, nullptr, &handleRequest, &server, MHD_OPTION_LISTEN_SOCKET, settings.listening,
      MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(settings.connections), MHD_OPTION_CONNECTION_TIMEOUT,
      kIdleSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, MHD_OPTION_NOTIFY_COMPLETED,
      &completeRequest, &server, MHD_OPTION_NOTIFY_CONNECTION, &notifyConnection, &server, MHD_OPTION_END);
  if (!daemon) {
    close(settings.listening);
    fault = "the HTTP server did not start";
    return ServerEnd::failed;
  }
  api.listening();

  // Blocked in every thread, the stop signals are taken here in turn, between sweeps.
  while (sigtimedwait(&settings.stopSignals, nullptr, &kSweepPause) <= 0) watch.sweep();

  const MHD_socket listening = MHD_quiesce_daemon(daemon);
  if (listening != MHD_INVALID_SOCKET) close(listening);
  api.stopping();
  // The daemon must not stop with a connection suspended: every search has answered by now, and
  // the resumed connections send their answers.
  const auto until = std::chrono::steady_clock::now() + kStopWait;
  while (routes.searching() > 0 && std::chrono::steady_clock::now() < until) {
    watch.sweep();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  MHD_stop_daemon(daemon);
  return ServerEnd::stopped;
}

}  // namespace
}  // namespace compcalc

extern "C" compcalc::ServerEnd compcalc_serve(const compcalc::ServerSettings& settings,
                                              compcalc::ServedApi& api, std::string& fault) {
  try {
    return compcalc::serve(settings, api, fault);
  } catch (const std::exception& error) {
    fault = std::string("the server failed: ") + error.what();
    return compcalc::ServerEnd::failed;
  }
}

// The entry has the type compcalc expects.
static_assert(std::is_same_v<decltype(&compcalc_serve), compcalc::ServerEntry>);
