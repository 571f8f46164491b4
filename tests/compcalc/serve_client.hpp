// A raw HTTP/1.1 client over loopback for the serve tests: it sends the bytes it is given, so
// that a test can send what a well-behaved client would not (pipelined or trickled requests,
// conflicting lengths, endless chunked bodies), and reads answers one after another.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace compcalc::testing {

struct HttpAnswer {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // header - the first value of the header `name` (any case), or "".
  std::string header(std::string_view name) const;
  // error - the body's "error" text.
  std::string error() const;
};

class HttpConnection {
 public:
  // Connects to 127.0.0.1:`port`; every read waits at most 60 s, so no test hangs for good.
  explicit HttpConnection(int port);
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;
  ~HttpConnection();

  // send - writes all of `bytes`; false once the server has closed the connection.
  bool send(std::string_view bytes);
  // receive - the next answer, or none when the connection closed or no answer came in 60 s.
  std::optional<HttpAnswer> receive();
  // closed - whether the server has closed the connection: waits at most `milliseconds` for
  // the end of what it sends.
  bool closed(int milliseconds);

 private:
  bool fill();
  int fd_ = -1;
  std::string buffer_;
};

// requestText - METHOD PATH HTTP/1.1 with a Host of 127.0.0.1:PORT, the `headers` given
// ("Name: value" each), and for a POST, a PUT or a body its Content-Type (application/json) and
// Content-Length unless `headers` gives them (or Transfer-Encoding).
std::string requestText(int port, const std::string& method, const std::string& path,
                        const std::string& body = "", const std::vector<std::string>& headers = {});

// request - one request on a connection of its own; none when no answer came.
std::optional<HttpAnswer> request(int port, const std::string& method, const std::string& path,
                                  const std::string& body = "", const std::vector<std::string>& headers = {});

// post - POST PATH with a JSON body.
std::optional<HttpAnswer> post(int port, const std::string& path, const std::string& body);

}  // namespace compcalc::testing
