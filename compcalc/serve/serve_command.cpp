#include "compcalc/serve/serve_command.hpp"

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <ostream>
#include <thread>

#include "compcalc/cli/command_line.hpp"
#include "compcalc/cli/internal_error.hpp"
#include "compcalc/cli/module_loading.hpp"
#include "compcalc/cli/usage_error.hpp"
#include "compcalc/model/quantity.hpp"
#include "compcalc/search/search_threads.hpp"
#include "compcalc/serve/api.hpp"
#include "compcalc/serve/page.hpp"
#include "compcalc/serve/server_module.hpp"

extern char** environ;

namespace compcalc {

namespace {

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

// The API as the module's routes ask for it; what it prints once listening goes to `out` and `err`.
class ApiForServer final : public ServedApi {
 public:
  ApiForServer(Api& api, const ServeOptions& options, std::ostream& out, std::ostream& err)
      : api_(api), options_(options), out_(out), err_(err) {}

  bool serves(const std::string& name) const noexcept override { return api_.served(name) != nullptr; }

  ApiAnswer search(const std::string& name, const std::string& body) noexcept override {
    try {
      return api_.search(name, body);
    } catch (...) {
      return failure();
    }
  }

  ApiAnswer version() const noexcept override {
    try {
      return api_.version();
    } catch (...) {
      return failure();
    }
  }

  std::string errorBody(const std::string& message) const noexcept override {
    return compcalc::errorBody(message);
  }

  void listening(int port) noexcept override {
    const std::string url = urlOf(options_.bind, port);
    out_ << "compcalc serve: " << url << " (Ctrl-C stops it)" << std::endl;
    if (!loopback(options_.bind)) {
      err_ << "compcalc: serve: warning: listening on " << options_.bind
           << ", reachable from other machines; the server has no authentication" << std::endl;
    }
    if (options_.open) openPage(url, err_);
  }

 private:
  ApiAnswer failure() const noexcept { return {500, compcalc::errorBody("the server failed to answer")}; }

  Api& api_;
  const ServeOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
};

// The server's code is in compcalc-serve.so, loaded once, at the first serve (see server_module.hpp).
ServerEntry loadServer() {
  static const auto entry =
      reinterpret_cast<ServerEntry>(loadModuleEntry(kServerModuleName, kServerEntryName, "the server"));
  return entry;
}

}  // namespace

int runServe(const std::vector<std::string>& arguments, std::istream&, std::ostream& out, std::ostream& err) {
  const ServeOptions options = parseServeOptions(arguments);
  const ServerEntry serveHttp = loadServer();
  const std::size_t cores = usableCores();

  // Blocked before any thread starts, so that every thread inherits the mask.
  const sigset_t signals = terminationSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // A client that hangs up mid-answer must not end the server.
  signal(SIGPIPE, SIG_IGN);

  // The pool runs one search a core; a search of many threads on each would run cores² of them.
  setSearchThreads(1);
  SearchPool pool(cores);
  Api api(pool, options.timeout);
  ApiForServer served(api, options, out, err);
  const ServerSettings settings{options.bind, options.port, cores, servedPage(api), signals};
  std::string fault;
  switch (serveHttp(settings, served, fault)) {
    case ServerEnd::stopped:
      break;
    case ServerEnd::cannotListen:
      throw UsageError{fault};
    case ServerEnd::failed:
      throw InternalError(fault);
  }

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
