#include "compcalc/serve/serve_command.hpp"

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <ostream>
#include <thread>

#include "compcalc/cli/command_line.hpp"
#include "compcalc/cli/internal_error.hpp"
#include "compcalc/cli/module_loading.hpp"
#include "compcalc/cli/usage_error.hpp"
#include "compcalc/model/network.hpp"
#include "compcalc/model/network_buffer.hpp"
#include "compcalc/model/quantity.hpp"
#include "compcalc/search/search_threads.hpp"
#include "compcalc/serve/api.hpp"
#include "compcalc/serve/listen_socket.hpp"
#include "compcalc/serve/page.hpp"
#include "compcalc/serve/server_module.hpp"

extern char** environ;

namespace compcalc {

namespace {

struct ServeOptions {
  std::string bind = "127.0.0.1";
  std::optional<int> port;
  bool open = false;
  bool allowRemote = false;
  std::chrono::milliseconds timeout{10'000};
  // The searches that may wait for a worker: beyond them a search is refused at once (503) rather
  // than held, with its body and its time running out.
  std::size_t queue = 64;
};

// The most --queue takes: each waiting search holds its request, up to a mebibyte.
constexpr std::size_t kMaxQueue = 1024;

// The most connections open at once: idle ones cost the server a few kilobytes each.
constexpr std::size_t kMostConnections = 4096;

int readPort(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(text) > 65535) {
    throw UsageError{"--port: \"" + text + "\" is not a port from 0 to 65535"};
  }
  return std::stoi(text);
}

std::size_t readQueue(const std::string& text) {
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoul(text) > kMaxQueue) {
    throw UsageError{"--queue: \"" + text + "\" is not a count from 0 to " + std::to_string(kMaxQueue)};
  }
  return std::stoul(text);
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
  std::optional<std::string> port, bind, timeout, queue;
  ServeOptions options;
  commandLine.option("--port", port, "the port; 0 lets the system choose (default 8080 or the next free one)",
                     "N");
  commandLine.option("--bind", bind, "the address to listen on (default 127.0.0.1)", "ADDRESS");
  commandLine.flag("--open", options.open, "open the page in the desktop's browser");
  commandLine.flag("--allow-remote", options.allowRemote,
                   "let --bind take an address other machines reach (the server has no authentication)");
  commandLine.option("--timeout", timeout,
                     "the longest a search may take from its request's arrival (default 10 s)", "SECONDS");
  commandLine.option(
      "--queue", queue,
      "the most searches waiting for a worker (default 64); beyond them one is refused at once", "N");
  commandLine.parse(arguments);
  if (port) options.port = readPort(*port);
  if (queue) options.queue = readQueue(*queue);
  if (bind) {
    if (bind->empty()) throw UsageError{"--bind: an address is required"};
    options.bind = *bind;
  }
  if (timeout) options.timeout = readTimeout(*timeout);
  if (!options.allowRemote && !loopbackOnly(options.bind)) {
    throw UsageError{"--bind: \"" + options.bind +
                     "\" is not a loopback address; the server has no authentication, so it listens "
                     "where other machines reach it only with --allow-remote"};
  }
  return options;
}

// The address as a URL's or a Host header's host: an IPv6 address in brackets.
std::string hostOf(const std::string& address) {
  return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

// The Host values a request to this server carries: the loopback names, and the address listened
// on, with the port. Any other is a page of another name that resolves here (DNS rebinding).
std::vector<std::string> hostsOf(const std::string& address, int port) {
  std::vector<std::string> hosts;
  for (const std::string& name :
       {std::string("127.0.0.1"), std::string("localhost"), std::string("[::1]"), hostOf(address)}) {
    hosts.push_back(name + ":" + std::to_string(port));
    // A browser leaves out the port that is the scheme's own.
    if (port == 80) hosts.push_back(name);
  }
  return hosts;
}

std::string urlOf(const std::string& address, int port) {
  return "http://" + hostOf(address) + ":" + std::to_string(port) + "/";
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

// The connections the server may hold open at once: kMostConnections, or fewer where the process
// may open fewer files; the soft limit is raised to the hard one first.
std::size_t connectionLimit() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return 64;
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  getrlimit(RLIMIT_NOFILE, &files);
  // Room for the searches' and the library's own files.
  constexpr rlim_t kKept = 64;
  return files.rlim_cur > 2 * kKept ? std::min<std::size_t>(kMostConnections, files.rlim_cur - kKept) : kKept;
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
  ApiForServer(Api& api, SearchPool& pool, const ServeOptions& options, int port, std::ostream& out,
               std::ostream& err)
      : api_(api), pool_(pool), options_(options), port_(port), out_(out), err_(err) {}

  bool serves(const std::string& name) const noexcept override { return api_.served(name) != nullptr; }

  Search search(const std::string& name, const std::string& body, SearchPool::Clock::time_point arrival,
                Api::Answered answered) noexcept override {
    // Before the answer: the routes take only the first answer of a request.
    try {
      return api_.search(name, body, arrival, answered);
    } catch (...) {
      answered(failure());
      return nullptr;
    }
  }

  void callOff(const Search& search) noexcept override { api_.callOff(search); }

  const ApiAnswer& version() const noexcept override { return api_.version(); }

  std::string errorBody(const std::string& message) const noexcept override {
    return compcalc::errorBody(message);
  }

  void listening() noexcept override {
    const std::string url = urlOf(options_.bind, port_);
    out_ << "compcalc serve: " << url << " (Ctrl-C stops it)" << std::endl;
    if (!loopbackOnly(options_.bind)) {
      err_ << "compcalc: serve: warning: listening on " << options_.bind
           << ", reachable from other machines; the server has no authentication" << std::endl;
    }
    if (options_.open) openPage(url, err_);
  }

  void stopping() noexcept override { pool_.stop(); }

 private:
  static ApiAnswer failure() noexcept { return {500, compcalc::errorBody("the server failed to answer")}; }

  Api& api_;
  SearchPool& pool_;
  const ServeOptions& options_;
  int port_;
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
  const ListeningSocket socket = listenOn(options.bind, options.port);
  const std::size_t cores = usableCores();

  // Blocked before any thread starts, so that every thread inherits the mask.
  const sigset_t signals = terminationSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // A client that hangs up mid-answer must not end the server.
  signal(SIGPIPE, SIG_IGN);

  // The pool runs one search a core; a search of many threads on each would run cores² of them.
  setSearchThreads(1);
  // The searches at once share one network budget: their keys, 8 of a network's 12 bytes at its
  // peak, within what one search's may take, so that a burst takes no more than one search alone.
  setSharedKeyBudget(kNetworkBudgetNetworks * sizeof(std::uint64_t));
  SearchPool pool(cores, options.queue);
  Api api(pool, options.timeout);
  ApiForServer served(api, pool, options, socket.port, out, err);
  const ServerSettings settings{socket.fd,         socket.port,     hostsOf(options.bind, socket.port),
                                connectionLimit(), servedPage(api), signals};
  std::string fault;
  if (serveHttp(settings, served, fault) == ServerEnd::failed) throw InternalError(fault);

  out << "compcalc serve: stopped" << std::endl;
  // Every search was told to stop and ends at its next check of its deadline. One that does not
  // end soon is not waited for: the process ends without running the static destructors its
  // thread may still rely on.
  if (!pool.waitIdle(SearchPool::Clock::now() + std::chrono::milliseconds(200))) {
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(0);
  }
  return 0;
}

}  // namespace compcalc
