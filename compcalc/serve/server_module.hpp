// The seam between compcalc and the module that holds the HTTP server (compcalc-serve.so), which
// alone links cpp-httplib and its TLS and compression libraries: compcalc loads it for `compcalc
// serve` only, so that no other subcommand pays for their loading. The module holds no search:
// every request it routes is answered through ServedApi, by compcalc's code. Both are built from
// one tree and installed together, so the types cross the seam as they are; no exception does.
#pragma once

#include <signal.h>

#include <cstddef>
#include <optional>
#include <string>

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
  // serves - whether POST /api/NAME runs a form.
  virtual bool serves(const std::string& name) const noexcept = 0;
  // search, version - Api's answers (500 for a failure of its own).
  virtual ApiAnswer search(const std::string& name, const std::string& body) noexcept = 0;
  virtual ApiAnswer version() const noexcept = 0;
  // errorBody - {"error": MESSAGE}, for the routes' own errors.
  virtual std::string errorBody(const std::string& message) const noexcept = 0;
  // listening - called once, when the server is bound to `port` and about to serve.
  virtual void listening(int port) noexcept = 0;

 protected:
  ~ServedApi() = default;
};

struct ServerSettings {
  std::string bind;         // the address to listen on
  std::optional<int> port;  // 0: the system's choice; none: 8080 or the first free port after it
  std::size_t connections;  // served at once, at least one
  std::string page;         // the document at /
  sigset_t stopSignals;     // the signals that stop it, blocked by the caller in every thread
};

enum class ServerEnd {
  stopped,       // by one of the stop signals
  cannotListen,  // `fault` says on what
  failed,        // `fault` says why
};

// Serves `api` as `settings` say until a stop signal; returns how it ended, with `fault`
// set unless stopped.
using ServerEntry = ServerEnd (*)(const ServerSettings& settings, ServedApi& api, std::string& fault);

}  // namespace compcalc
