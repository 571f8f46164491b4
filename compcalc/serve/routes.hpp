// The server's routes: the page at /, GET /api/version, POST /api/SUBCOMMAND (/api/check/CIRCUIT),
// and nothing else; and what every request must show before it is routed: one of the server's own
// Host names, and for a POST the server's own Origin (when one is given), a JSON body and a length
// within the bounds.
#pragma once

#include <microhttpd.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace compcalc {

class ConnectionWatch;
class ServedApi;
struct ServerSettings;

// The most a request's body may hold.
inline constexpr std::size_t kMaxBodyBytes = 1 << 20;

// The most the bodies that are arriving may hold together: beyond it a request is refused (503)
// rather than read, whatever the number of connections.
inline constexpr std::size_t kMaxBodyBytesHeld = std::size_t{64} << 20;

// The library's request callbacks (MHD_AccessHandlerCallback, MHD_RequestCompletedCallback), with
// the state they share: called on the library's polling thread only. Searches run on compcalc's
// pool meanwhile, their connections suspended.
class Routes {
 public:
  Routes(ServedApi& api, const ServerSettings& settings, ConnectionWatch& watch);
  Routes(const Routes&) = delete;
  Routes& operator=(const Routes&) = delete;
  ~Routes();

  // handle - one call of the library for a request: 404 for any other path, 405 with Allow for a
  // known path asked with another method, 403 for another Host or Origin, 415 for a POST whose
  // body is not JSON, 411 for one without a length, 400 for one with two, 413 for a body above
  // kMaxBodyBytes however it is sent; every error's body is {"error": "..."}.
  MHD_Result handle(MHD_Connection* connection, const char* url, const char* method, const char* upload,
                    std::size_t* uploadSize, void** request);
  // completed - the request's answer has gone, or its connection closed.
  void completed(MHD_Connection* connection, void** request);

  // searching - the requests whose search started and whose answer has not gone yet.
  std::size_t searching() const { return searching_.load(); }

 private:
  struct Exchange;
  struct Reply;

  // refusal - the answer the request's headers alone earn, if any; sets the form of a POST.
  std::optional<Reply> refusal(MHD_Connection* connection, const std::string& url, const std::string& method,
                               Exchange& exchange) const;
  MHD_Result whole(MHD_Connection* connection, const std::shared_ptr<Exchange>& exchange);
  MHD_Result send(MHD_Connection* connection, const Reply& reply);
  // release - the exchange's body is no longer held.
  void release(Exchange& exchange);
  std::string hostOf(MHD_Connection* connection, Reply& refusal) const;

  ServedApi& api_;
  ConnectionWatch& watch_;
  std::vector<std::string> hosts_;
  MHD_Response* page_;  // made once, sent to every GET /
  std::atomic<std::size_t> searching_ = 0;
  std::size_t bodyBytesHeld_ = 0;  // by the exchanges, read on the polling thread only
};

}  // namespace compcalc
