// The seam between compcalc and the module that holds the HTTP server (compcalc-serve.so), which
// alone links libmicrohttpd and its libraries: compcalc loads it for `compcalc serve` only, so
// that no other subcommand pays for their loading. The module holds no search: every request it
// routes is answered through ServedApi, by compcalc's code. Both are built from one tree and
// installed together, so the types cross the seam as they are; no exception does.
#pragma once

#include <signal.h>

#include <cstddef>
#include <string>
#include <vector>

#include "compcalc/serve/api.hpp"

namespace compcalc {

// The module's file name, beside the executable in the build tree and in compcalc's private
// library folder where installed.
inline constexpr const char* kServerModuleName = "compcalc-serve.so";

// The name of the module's entry, a ServerEntry.
inline constexpr const char* kServerEntryName = "compcalc_serve";

// What the routes ask of compcalc, called from the server's threads at once.
class ServedApi {
 public:
  using Search = Api::Search;

  // serves - whether POST /api/NAME runs a form.
  virtual bool serves(const std::string& name) const noexcept = 0;
  // search - Api::search: `answered` is called once, from any thread, maybe before this returns.
  virtual Search search(const std::string& name, const std::string& body,
                        SearchPool::Clock::time_point arrival, Api::Answered answered) noexcept = 0;
  // callOff - the client of `search` has gone.
  virtual void callOff(const Search& search) noexcept = 0;
  virtual const ApiAnswer& version() const noexcept = 0;
  // errorBody - {"error": MESSAGE}, for the routes' own errors.
  virtual std::string errorBody(const std::string& message) const noexcept = 0;
  // listening - called once, when the server is about to serve.
  virtual void listening() noexcept = 0;
  // stopping - called once, when a stop signal came and no connection is taken any more: every
  // search is stopped and what waits is answered.
  virtual void stopping() noexcept = 0;

 protected:
  ~ServedApi() = default;
};

struct ServerSettings {
  int listening;                   // the socket, bound and listening; the module closes it
  int port;                        // its port
  std::vector<std::string> hosts;  // the Host values a request may carry ("127.0.0.1:8080")
  std::size_t connections;         // open at once, at least one
  std::string page;                // the document at /
  sigset_t stopSignals;            // the signals that stop it, blocked by the caller in every thread
};

enum class ServerEnd {
  stopped,  // by one of the stop signals
  failed,   // `fault` says why
};

// Serves `api` as `settings` say until a stop signal; returns how it ended, with `fault`
// set unless stopped.
using ServerEntry = ServerEnd (*)(const ServerSettings& settings, ServedApi& api, std::string& fault);

}  // namespace compcalc
