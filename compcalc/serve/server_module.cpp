// The entry of compcalc-serve.so: the HTTP server behind the seam of server_module.hpp, bound as
// the settings say, answering through ServedApi until a stop signal.
#include "compcalc/serve/server_module.hpp"

#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <cassert>
#include <exception>
#include <thread>

#include "compcalc/serve/routes.hpp"

namespace compcalc {
namespace {

constexpr int kDefaultPort = 8080;
constexpr int kPortsTried = 100;  // 8080 and the next 99, when no port is given

// The port listened on: the settings' port, or the first free one from 8080; -1 with `tried` set
// to the ports tried when none could be bound.
int bindPort(httplib::Server& server, const ServerSettings& settings, std::string& tried) {
  if (settings.port == 0) {
    tried = "0";
    return server.bind_to_any_port(settings.bind);
  }
  if (settings.port) {
    tried = std::to_string(*settings.port);
    return server.bind_to_port(settings.bind, *settings.port) ? *settings.port : -1;
  }
  for (int port = kDefaultPort; port < kDefaultPort + kPortsTried; ++port) {
    if (server.bind_to_port(settings.bind, port)) return port;
  }
  tried = std::to_string(kDefaultPort) + " to " + std::to_string(kDefaultPort + kPortsTried - 1);
  return -1;
}

ServerEnd serve(const ServerSettings& settings, ServedApi& api, std::string& fault) {
  assert(settings.connections >= 1);
  httplib::Server server;
  // As many connections served at once as the settings say; each waits for its search on
  // compcalc's pool.
  server.new_task_queue = [connections = settings.connections] {
    return new httplib::ThreadPool(connections);
  };
  server.set_keep_alive_timeout(2);
  // The library's default, SO_REUSEPORT, would let a second server share a port in use; only an
  // old connection's TIME_WAIT may be reused. The last socket set up is the one bound.
  int listening = -1;
  server.set_socket_options([&listening](int socket) {
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listening = socket;
  });
  installRoutes(server, api, settings.page);

  std::string tried;
  const int port = bindPort(server, settings, tried);
  if (port < 0) {
    fault = "cannot listen on " + settings.bind + " port " + tried +
            ": the port is in use or the address is not this machine's";
    return ServerEnd::cannotListen;
  }
  // The library listens with a queue of 5 connections; a burst beyond it overflows the queue and
  // the system drops or resets connections. Listening again only lengthens the queue.
  assert(listening >= 0);
  listen(listening, SOMAXCONN);
  api.listening(port);

  // Blocked in every thread, the stop signals are taken here in turn.
  const sigset_t& signals = settings.stopSignals;
  std::atomic<bool> serving = true;
  std::thread watcher([&server, &signals, &serving] {
    const timespec pause{0, 100'000'000};
    while (serving) {
      if (sigtimedwait(&signals, nullptr, &pause) > 0) {
        server.stop();
        return;
      }
    }
  });
  server.listen_after_bind();
  serving = false;
  watcher.join();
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
