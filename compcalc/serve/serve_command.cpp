#include "compcalc/serve/serve_command.hpp"

#include <httplib.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <atomic>
#include <cassert>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <ostream>
#include <thread>

#include "compcalc/cli/command_line.hpp"
#include "compcalc/cli/usage_error.hpp"
#include "compcalc/model/quantity.hpp"
#include "compcalc/serve/api.hpp"
#include "compcalc/serve/page.hpp"
#include "compcalc/serve/routes.hpp"

extern char** environ;

namespace compcalc {

namespace {

constexpr int kDefaultPort = 8080;
constexpr int kPortsTried = 100;  // 8080 and the next 99, when no --port is given

struct ServeOptions {
  std::string bind = "127.0.0.1";
  std::optional<int> port;
  bool open = false;
  std::chrono::milliseconds timeout{10'000};
};

int readPort(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(text) > 65535) {
    throw UsageError{"--port: \"" + text + "\" is not a port from 0 to 65535"};
  }
  return std::stoi(text);
}

std::chrono::milliseconds readTimeout(const std::string& text) {
  const double seconds = readQuantity("--timeout", text, Unit::second);
  // From a millisecond to an hour, so that the deadline arithmetic cannot overflow.
  if (!(seconds >= 0.001 && seconds <= 3600))
    throw UsageError{"--timeout: \"" + text + "\" is not from 1 ms to 3600 s"};
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

ServeOptions parseServeOptions(const std::vector<std::string>& arguments) {
  CommandLine commandLine{"compcalc serve",
                          "The subcommands as a page in the browser and a JSON API, on this machine."};
  std::optional<std::string> port, bind, timeout;
  ServeOptions options;
  commandLine.option("--port", port, "the port; 0 lets the system choose (default 8080 or the next free one)",
                     "N");
  commandLine.option("--bind", bind, "the address to listen on (default 127.0.0.1)", "ADDRESS");
  commandLine.flag("--open", options.open, "open the page in the desktop's browser");
  commandLine.option("--timeout", timeout, "the longest a search may take (default 10 s)", "SECONDS");
  commandLine.parse(arguments);
  if (port) options.port = readPort(*port);
  if (bind) {
    if (bind->empty()) throw UsageError{"--bind: an address is required"};
    options.bind = *bind;
  }
  if (timeout) options.timeout = readTimeout(*timeout);
  return options;
}

bool loopback(const std::string& address) {
  return address.starts_with("127.") || address == "::1" || address == "localhost";
}

// The port listened on: --port, or the first free one from 8080.
int bindPort(httplib::Server& server, const ServeOptions& options) {
  const auto refused = [&options](const std::string& port) {
    return UsageError{"cannot listen on " + options.bind + " port " + port +
                      ": the port is in use or the address is not this machine's"};
  };
  if (options.port == 0) {
    const int port = server.bind_to_any_port(options.bind);
    if (port < 0) throw refused("0");
    return port;
  }
  if (options.port) {
    if (!server.bind_to_port(options.bind, *options.port)) throw refused(std::to_string(*options.port));
    return *options.port;
  }
  for (int port = kDefaultPort; port < kDefaultPort + kPortsTried; ++port) {
    if (server.bind_to_port(options.bind, port)) return port;
  }
  throw refused(std::to_string(kDefaultPort) + " to " + std::to_string(kDefaultPort + kPortsTried - 1));
}

std::string urlOf(const std::string& address, int port) {
  const std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
  return "http://" + host + ":" + std::to_string(port) + "/";
}

// Hands the page to the desktop's opener; a desktop without one only says so.
void openPage(const std::string& url, std::ostream& err) {
  pid_t child = 0;
  const char* opener = "xdg-open";
  char* const argv[] = {const_cast<char*>(opener), const_cast<char*>(url.c_str()), nullptr};
  if (posix_spawnp(&child, opener, nullptr, nullptr, argv, environ) != 0) {
    err << "compcalc: serve: no xdg-open to open the page; open " << url << " in a browser\n";
    return;
  }
  // The opener returns at once; its end is collected so that no zombie stays.
  std::thread([child] { waitpid(child, nullptr, 0); }).detach();
}

// The termination signals, held back in every thread so that one thread takes them in turn.
sigset_t terminationSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

// The cores this process may run on (a taskset or a container's share), at least one.
std::size_t usableCores() {
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(1, CPU_COUNT(&cores));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

int runServe(const std::vector<std::string>& arguments, std::istream&, std::ostream& out, std::ostream& err) {
  const ServeOptions options = parseServeOptions(arguments);
  const std::size_t cores = usableCores();

  // Blocked before any thread starts, so that every thread inherits the mask.
  const sigset_t signals = terminationSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // A client that hangs up mid-answer must not end the server.
  signal(SIGPIPE, SIG_IGN);

  SearchPool pool(cores);
  Api api(pool, options.timeout);
  httplib::Server server;
  // As many connections served at once as there are cores; each waits for its search on the pool.
  server.new_task_queue = [cores] { return new httplib::ThreadPool(cores); };
  server.set_keep_alive_timeout(2);
  // The library's default, SO_REUSEPORT, would let a second server share a port in use; only an
  // old connection's TIME_WAIT may be reused. The last socket set up is the one bound.
  int listening = -1;
  server.set_socket_options([&listening](int socket) {
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listening = socket;
  });
  installRoutes(server, api, servedPage(api));

  const int port = bindPort(server, options);
  // The library listens with a queue of 5 connections; a burst beyond it overflows the queue and
  // the system drops or resets connections. Listening again only lengthens the queue.
  assert(listening >= 0);
  listen(listening, SOMAXCONN);
  const std::string url = urlOf(options.bind, port);
  out << "compcalc serve: " << url << " (Ctrl-C stops it)" << std::endl;
  if (!loopback(options.bind)) {
    err << "compcalc: serve: warning: listening on " << options.bind
        << ", reachable from other machines; the server has no authentication" << std::endl;
  }
  if (options.open) openPage(url, err);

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

  out << "compcalc serve: stopped" << std::endl;
  // An abandoned search cannot be interrupted and may still be running; the process ends without
  // waiting for it and without running the static destructors its thread may still rely on.
  if (pool.running() > 0) {
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(0);
  }
  return 0;
}

}  // namespace compcalc
